// Another program on the test's X display: it opens a connection of its own
// and grabs keys on the root window, as a desktop's shortcut daemon would.
#pragma once

#include "support/XErrorTrap.h"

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
        XErrorTrap trap(display_);
        XGrabKey(display_, int(keyCode), modifiers, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        return trap.lastErrorCode() != BadAccess;
    }
    void ungrab(unsigned keyCode, unsigned modifiers)
    {
        XUngrabKey(display_, int(keyCode), modifiers, DefaultRootWindow(display_));
        XSync(display_, False);
    }

private:
    Display* display_;
};

} // namespace tavro::testing
