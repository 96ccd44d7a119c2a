// GTK for the benchmarks that build widgets, and the main loop they run:
// until a condition holds, or until nothing is left to do.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <functional>

namespace tavro::bench {

// Opens the display once; false without one. With `animations` off, the
// kit's animations are off for the whole run.
inline bool initialiseGtk(bool animations = true)
{
    static const bool ready = [animations] {
        if (!gtk_init_check())
            return false;
        Gtk::init_gtkmm_internals();
        if (!animations)
            g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        return true;
    }();
    return ready;
}

inline void runUntil(const std::function<bool()>& done)
{
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
}

inline void drainMainLoop()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

} // namespace tavro::bench
