/*
 * Joins the shipped style sheets into one text and gives it to GTK as a single provider. Between
 * rules of equal specificity the later one wins, so the order of the names decides the look.
 * Without a default display nothing is loaded, so GTK has to be initialised first.
 */
#include "app/Stylesheets.h"

#include "platform/Logger.h"
#include "platform/Resources.h"

#include <gtk/gtk.h>

namespace tavro {

std::vector<std::string> stylesheetNames()
{
    std::vector<std::string> names;
    for (auto& name : shippedFileNames("css")) {
        if (name.ends_with(".css"))
            names.push_back("css/" + name);
    }
    return names;
}

bool loadStylesheets()
{
    auto* display = gdk_display_get_default();
    if (!display)
        return false;
    bool allRead = true;
    std::string text;
    for (auto& name : stylesheetNames()) {
        auto sheet = shippedText(name);
        if (!sheet) {
            chromeLog().error("The style sheet {} could not be read", name);
            allRead = false;
            continue;
        }
        text += *sheet;
        // Keeps a sheet without a final newline from running into the next one.
        text += '\n';
    }
    // Made once and kept for the program's life by the display.
    auto* provider = gtk_css_provider_new();
    // Connected before the load, which is when parse errors are emitted. They are only logged: the
    // return value stays true, and the positions count within the joined text.
    g_signal_connect(provider, "parsing-error",
        G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, const GError* error, gpointer) {
            char* where = gtk_css_section_to_string(section);
            chromeLog().error("Style sheet error at {}: {}", where, error->message);
            g_free(where);
        }),
        nullptr);
    gtk_css_provider_load_from_data(provider, text.c_str(), gssize(text.size()));
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    return allRead;
}

} // namespace tavro
