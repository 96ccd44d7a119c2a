#include "support/GtkTestEnvironment.h"

#include "platform/Resources.h"
#include "support/MainLoop.h"

#include <gtkmm/init.h>
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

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

bool settleWindows()
{
    // A frame clock lays out before it paints, so a paint after the request
    // means the layout asked for before it has happened too.
    struct Frame {
        GdkFrameClock* clock;
        gulong handler;
        bool painted = false;
    };
    std::vector<Frame> frames;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        GdkFrameClock* clock = gtk_widget_get_mapped(window) ? gtk_widget_get_frame_clock(window) : nullptr;
        if (clock) {
            frames.push_back({ GDK_FRAME_CLOCK(g_object_ref(clock)), 0 });
            gtk_widget_queue_draw(window);
        }
        g_object_unref(window);
    }
    // The handlers are connected once the vector no longer moves.
    for (auto& frame : frames)
        frame.handler = g_signal_connect_swapped(frame.clock, "after-paint",
            G_CALLBACK(+[](bool* painted) { *painted = true; }), &frame.painted);
    bool painted = runMainLoopUntil([&] {
        for (const auto& frame : frames) {
            if (!frame.painted)
                return false;
        }
        return true;
    }, std::chrono::seconds(60));
    for (auto& frame : frames) {
        g_signal_handler_disconnect(frame.clock, frame.handler);
        g_object_unref(frame.clock);
    }
    bool ran = runQueuedWork();
    return painted && ran;
}

} // namespace tavro::testing
