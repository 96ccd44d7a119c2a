/*
 * Detaches a widget from its GTK parent, choosing the call by the parent's type; a null or
 * parentless widget is left alone.
 */
#include "engine/WidgetParent.h"

#include <gtk/gtk.h>

namespace tavro {

void takeOutOfParent(GtkWidget* widget)
{
    GtkWidget* parent = widget ? gtk_widget_get_parent(widget) : nullptr;
    if (!parent)
        return;
    // An overlay keeps its main child apart from its overlays, so each needs its own call.
    if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), widget);
    else if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget)
        gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    else if (GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
    else if (GTK_IS_STACK(parent))
        gtk_stack_remove(GTK_STACK(parent), widget);
    else
        gtk_widget_unparent(widget);
}

}
