// Escape and Ctrl+W close the settings and guide windows, as they close the
// secondary windows of GNOME's programs. The window hears them last: a
// field that uses Escape (an input method composing, the shortcut recorder
// while it records) keeps it.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace tavro {

struct WindowCloseKeys {
    static constexpr const char* escape = "Escape";
    static constexpr const char* close = "<Control>w";

    // Gives the window the two keys for as long as it lives.
    static void install(GtkWindow*);
};

} // namespace tavro
