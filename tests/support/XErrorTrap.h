// Keeps X errors on a connection of the test's own from ending the test:
// Xlib's default handler exits the process, and a window listed by
// XQueryTree can be gone by the time it is asked about (a program's
// windows come and go while a test looks at the screen).
#pragma once

#include <X11/Xlib.h>

namespace tavro::testing {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display)
        : display_(display)
    {
        XSync(display_, False);
        lastError() = Success;
        previous_ = XSetErrorHandler([](Display*, XErrorEvent* event) {
            lastError() = event->error_code;
            return 0;
        });
    }
    ~XErrorTrap()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // The last error since the trap was set, after the server has answered
    // every request made so far; Success when there was none.
    int lastErrorCode()
    {
        XSync(display_, False);
        return lastError();
    }

private:
    static int& lastError()
    {
        static int code = Success;
        return code;
    }
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

} // namespace tavro::testing
