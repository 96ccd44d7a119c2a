// Drives a widget's pointer motion controller the way GTK does when the
// pointer crosses it or moves over it, without an input device: the tests
// check what the kit makes of those events, including the ones GTK sends to
// widgets built or moved under a resting pointer.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace tavro::testing {

inline GtkEventController* motionController(Gtk::Widget& widget)
{
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    GtkEventController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_MOTION(controller))
            found = controller;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

inline void pointerEnters(Gtk::Widget& widget, double x, double y)
{
    g_signal_emit_by_name(motionController(widget), "enter", x, y);
}

inline void pointerMoves(Gtk::Widget& widget, double x, double y)
{
    g_signal_emit_by_name(motionController(widget), "motion", x, y);
}

inline void pointerLeaves(Gtk::Widget& widget)
{
    g_signal_emit_by_name(motionController(widget), "leave");
}

} // namespace tavro::testing
