// What the Quick Search card's widget tests need before they make a widget:
// GTK started, the style sheets the card uses loaded as the program loads
// them, and animations off so that springs land at once; and key presses
// as the field's own key handlers hear them.
#pragma once

#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <string>

namespace tavro::testing {

// Loads the sheets once; gives what GTK could not parse in them.
inline const std::string& loadQuickSearchStyle()
{
    static const std::string errors
        = loadStyleSheets({ "css/design.css", "css/commandbar.css", "css/deepsearch.css", "css/quicksearch.css" });
    return errors;
}

// False when there is no display.
inline bool prepareQuickSearchWidgets()
{
    if (!initialiseGtkOnce())
        return false;
    static const bool gtkmm = [] {
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)gtkmm;
    loadQuickSearchStyle();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    return true;
}

// A key press through the widget's capture-phase key handlers, in their
// order, until one takes it: the path a key takes to the field before the
// text's own bindings. Gives whether one took it.
inline bool pressKey(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0))
{
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    gboolean handled = false;
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !handled; ++index) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller)
            && gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE)
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

} // namespace tavro::testing
