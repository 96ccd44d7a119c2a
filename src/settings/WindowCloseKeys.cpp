#include "settings/WindowCloseKeys.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace tavro {

void WindowCloseKeys::install(GtkWindow* window)
{
    // The bubble phase comes after the focused widget's own handlers; the
    // window's built-in close action asks before it closes, as the close
    // button does.
    auto* controller = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
    for (const char* key : { escape, close }) {
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(key), gtk_named_action_new("window.close")));
    }
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

} // namespace tavro
