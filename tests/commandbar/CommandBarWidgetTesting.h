// What the command bar's widget tests need before they make a widget: GTK
// and gtkmm started, the design kit's and the command bar's style sheets
// loaded as the program loads them (so that sizes are the real ones), and
// animations off so that springs land at once.
#pragma once

#include "platform/Resources.h"
#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <string>

namespace tavro::testing {

inline const std::string& loadCommandBarStyle();

// False when there is no display.
inline bool prepareWidgets(bool animated = false)
{
    if (!initialiseGtkOnce())
        return false;
    static const bool gtkmm = [] {
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)gtkmm;
    loadCommandBarStyle();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(animated), nullptr);
    return true;
}

// Loads the sheets once; gives what GTK could not parse in them.
inline const std::string& loadCommandBarStyle()
{
    static const std::string errors = [] {
        std::string found;
        for (const char* sheet : { "css/design.css", "css/commandbar.css" }) {
            GtkCssProvider* provider = gtk_css_provider_new();
            g_signal_connect(provider, "parsing-error",
                G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, const GError* error, gpointer data) {
                    char* where = gtk_css_section_to_string(section);
                    *static_cast<std::string*>(data) += std::string(where) + ": " + error->message + "\n";
                    g_free(where);
                }),
                &found);
            gtk_css_provider_load_from_path(provider, resourcePath(sheet).c_str());
            g_signal_handlers_disconnect_matched(provider, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &found);
            gtk_style_context_add_provider_for_display(
                gdk_display_get_default(), GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_unref(provider);
        }
        return found;
    }();
    return errors;
}

} // namespace tavro::testing
