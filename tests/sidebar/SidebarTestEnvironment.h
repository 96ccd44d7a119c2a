// GTK for the sidebar's widget tests (here and in tests/input): gtkmm's own
// start-up and the style sheets loaded as the application loads them, so that
// rows have the sizes and looks they have in the program.
#pragma once

#include "platform/Resources.h"
#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <string>

namespace tavro::testing {

// The parse errors met loading design.css and sidebar.css (none expected).
inline const std::string& sidebarStyleSheetErrors()
{
    static const std::string errors = [] {
        std::string found;
        for (const char* name : { "css/design.css", "css/sidebar.css" }) {
            GtkCssProvider* provider = gtk_css_provider_new();
            g_signal_connect(provider, "parsing-error",
                G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, const GError* error, gpointer data) {
                    char* where = gtk_css_section_to_string(section);
                    *static_cast<std::string*>(data) += std::string(where) + ": " + error->message + "\n";
                    g_free(where);
                }),
                &found);
            gtk_css_provider_load_from_path(provider, resourcePath(name).c_str());
            g_signal_handlers_disconnect_matched(provider, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &found);
            gtk_style_context_add_provider_for_display(
                gdk_display_get_default(), GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_unref(provider);
        }
        return found;
    }();
    return errors;
}

// False when there is no display to open.
inline bool initialiseSidebarWidgetsOnce()
{
    static const bool initialised = [] {
        if (!initialiseGtkOnce())
            return false;
        Gtk::init_gtkmm_internals();
        sidebarStyleSheetErrors();
        return true;
    }();
    return initialised;
}

} // namespace tavro::testing
