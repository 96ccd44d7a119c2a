// GTK's step of keyboard navigation through a widget (Tab, Shift+Tab and the
// arrow keys: the `focus` function of GtkWidgetClass) has no virtual function
// in gtkmm 4.8. A widget type registered under a name of its own
// (`Glib::ObjectBase("Name")`) has a GTK class of its own, so it may point
// that class's step at a member function; true keeps the focus inside.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace tavro {

template <typename Widget, bool (Widget::*step)(GtkDirectionType)>
void setFocusStep(Widget& widget)
{
    GTK_WIDGET_GET_CLASS(widget.gobj())->focus = [](GtkWidget* raw, GtkDirectionType direction) -> gboolean {
        auto* self = dynamic_cast<Widget*>(Glib::wrap(raw, false));
        return self && (self->*step)(direction);
    };
}

// GTK's own step for the widget, as its class would take it without ours.
inline bool defaultFocusStep(GtkWidget* widget, GtkDirectionType direction)
{
    auto* parent = GTK_WIDGET_CLASS(g_type_class_peek_parent(GTK_WIDGET_GET_CLASS(widget)));
    return parent->focus && parent->focus(widget, direction);
}

// A box that only groups parts of a column, for reasons of its own (styling),
// and is no keyboard stop of its own: a column that orders its parts for
// the keyboard walks into it and takes its children as the parts.
inline void markAsPartsHolder(Gtk::Widget& widget)
{
    g_object_set_data(G_OBJECT(widget.gobj()), "tavro-parts-holder", GINT_TO_POINTER(1));
}

inline bool isPartsHolder(GtkWidget* widget)
{
    return g_object_get_data(G_OBJECT(widget), "tavro-parts-holder") != nullptr;
}

} // namespace tavro
