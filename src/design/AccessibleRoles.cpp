#include "design/AccessibleRoles.h"

#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

namespace tavro {

namespace {

// A node without a label is read out by its class name unless its role is
// the generic container's; the role a class gives is copied into the
// classes derived from it once they are first used, so every widget class
// of ours built on these takes it too.
void setClassRole(GType type, GtkAccessibleRole role)
{
    auto* widgetClass = GTK_WIDGET_CLASS(g_type_class_ref(type));
    gtk_widget_class_set_accessible_role(widgetClass, role);
    // Kept for the life of the program, as the role must stay with the class.
}

const char* scrollBarLabel(GtkWidget* scrollbar)
{
    return gtk_orientable_get_orientation(GTK_ORIENTABLE(scrollbar)) == GTK_ORIENTATION_VERTICAL
        ? "Vertical Scroll Bar"
        : "Horizontal Scroll Bar";
}

// A scrolled window makes its own scroll bars, each with a range inside it
// that carries its value: both are named by the bar's direction.
gboolean onRealize(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (!GTK_IS_SCROLLBAR(widget))
        return TRUE;
    const char* label = scrollBarLabel(widget);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
    return TRUE; // stays installed
}

} // namespace

void installAccessibleRoles()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    setClassRole(Gtk::Widget::get_type(), GTK_ACCESSIBLE_ROLE_GENERIC);
    setClassRole(Gtk::Overlay::get_type(), GTK_ACCESSIBLE_ROLE_GENERIC);
    setClassRole(Gtk::Image::get_type(), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    g_signal_add_emission_hook(
        g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, onRealize, nullptr, nullptr);
}

} // namespace tavro
