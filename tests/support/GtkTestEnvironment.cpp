#include "support/GtkTestEnvironment.h"

#include "platform/Resources.h"

#include <gtkmm/init.h>
#include <gtk/gtk.h>

namespace tavro::testing {

bool initialiseGtkOnce()
{
    // gtkmm's wrappers must know GTK's types before the first gtkmm widget is
    // made, or making one fails on its type check.
    static const bool initialised = [] {
        if (!gtk_init_check())
            return false;
        Gtk::init_gtkmm_internals();
        return true;
    }();
    return initialised;
}

std::string loadStyleSheets(std::initializer_list<const char*> names)
{
    std::string found;
    for (const char* name : names) {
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
}

} // namespace tavro::testing
