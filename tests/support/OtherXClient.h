// Another program on the test's X display: it opens a connection of its own
// and grabs keys on the root window, as a desktop's shortcut daemon would.
#pragma once

#include <X11/Xlib.h>

namespace tavro::testing {

class OtherXClient {
public:
    OtherXClient() : display_(XOpenDisplay(nullptr)) { }
    ~OtherXClient()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool isOpen() const { return display_ != nullptr; }
    unsigned keyCode(KeySym symbol) const { return XKeysymToKeycode(display_, symbol); }

    // Whether the server let this client grab the key with exactly these
    // modifiers.
    bool grab(unsigned keyCode, unsigned modifiers)
    {
        XSync(display_, False);
        refused() = false;
        auto previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
            if (event->error_code == BadAccess)
                refused() = true;
            return 0;
        });
        XGrabKey(display_, int(keyCode), modifiers, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return !refused();
    }
    void ungrab(unsigned keyCode, unsigned modifiers)
    {
        XUngrabKey(display_, int(keyCode), modifiers, DefaultRootWindow(display_));
        XSync(display_, False);
    }

private:
    static bool& refused()
    {
        static bool value = false;
        return value;
    }
    Display* display_;
};

} // namespace tavro::testing
