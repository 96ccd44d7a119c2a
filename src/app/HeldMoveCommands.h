// The two answers to a redirect a page tried without the person's input, as
// the menu and the held-move notice give them for a window: stay on the page,
// or follow the redirect. Each looks the held move up again when it runs and
// does nothing once it is gone; afterwards the page gets the keyboard focus
// back.
#pragma once

namespace tavro {

class WindowState;

struct HeldMoveCommands {
    // Present in the menu only while the window offers a held move.
    static bool arePresent(const WindowState&);
    static void stay(WindowState&);
    // Does nothing while no browser window exists (the store hibernates).
    static void follow(WindowState&);
};

} // namespace tavro
