// Small writes of accessible states and properties for views built with
// gtkmm, whose 4.8 wrappers take them only as GValues.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>

namespace tavro {

// Hides the widget and its descendants from assistive technologies, or
// shows them again.
inline void setHiddenFromAccessibility(Gtk::Widget& widget, bool hidden)
{
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, gboolean(hidden), -1);
}

// Makes a widget of ours that only holds others a plain container to
// assistive technologies; left as it is, it would be read out by its class
// name. Must come before the widget first appears on screen.
inline void setGenericAccessibleRole(Gtk::Widget& widget)
{
    g_object_set(G_OBJECT(widget.gobj()), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
}

inline void setAccessibleLabel(Gtk::Widget& widget, const std::string& label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

inline void setAccessibleDescription(Gtk::Widget& widget, const std::string& description)
{
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
}

} // namespace tavro
