#include "app/Stylesheets.h"

#include "platform/Logger.h"
#include "platform/Resources.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tavro {

std::vector<std::filesystem::path> stylesheetFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".css")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool loadStylesheets()
{
    auto* display = gdk_display_get_default();
    if (!display)
        return false;
    bool allRead = true;
    std::string text;
    for (auto& file : stylesheetFiles(resourcePath("css"))) {
        std::ifstream stream(file);
        std::stringstream contents;
        contents << stream.rdbuf();
        if (!stream) {
            chromeLog().error("The style sheet {} could not be read", file.string());
            allRead = false;
            continue;
        }
        text += contents.str();
        text += '\n';
    }
    // Made once and kept for the program's life by the display.
    auto* provider = gtk_css_provider_new();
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
