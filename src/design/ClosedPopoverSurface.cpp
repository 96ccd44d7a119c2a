#include "design/ClosedPopoverSurface.h"

namespace tavro {

namespace {

// GTK keeps one pending tooltip per display, tied to the last native the
// pointer moved over, and when its delay ends asks that native's surface where
// the pointer is. A closed popover has no surface any more: the pending tooltip
// goes with it (GTK makes a new one at the next motion), as GTK itself does
// when its browse mode ends.
void dropPendingTooltip(GtkWidget* widget)
{
    g_object_set_data(G_OBJECT(gtk_widget_get_display(widget)), "gdk-display-current-tooltip", nullptr);
}

} // namespace

void releaseSurfaceWhenClosed(GtkPopover* popover)
{
    // At once, not on an idle: the frame that follows the click may make up
    // a motion on the hidden surface before any idle runs. The popover's own
    // object is used, not its wrapper: an earlier handler may have let go of
    // the popover, and the signal holds the object only for its emission.
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* closed, gpointer) {
        auto* widget = GTK_WIDGET(closed);
        if (!gtk_widget_get_visible(widget) && gtk_widget_get_realized(widget))
            gtk_widget_unrealize(widget);
    }), nullptr);
    // Whether closed here or gone with its window, which does not close it.
    g_signal_connect(popover, "unrealize", G_CALLBACK(+[](GtkWidget* widget, gpointer) { dropPendingTooltip(widget); }), nullptr);
}

} // namespace tavro
