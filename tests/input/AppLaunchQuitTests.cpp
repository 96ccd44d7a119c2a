// The real program ends with its last window of any kind: a browser window
// closed while Settings or the Guide stays on screen leaves the program
// running with that window, and closing that window then quits it.
#include "AppLaunchFixture.h"
#include "support/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

using namespace tavro;
using namespace tavro::testing;

namespace {

// A window of the program's own besides its browser windows, and how a
// person calls it up.
struct OtherWindow {
    const char* title;
    enum class Opening { key, menuAction } opening;
    // The key typed in a browser window, or the application action the main
    // menu's item runs.
    const char* how;
};

void PrintTo(const OtherWindow& window, std::ostream* out)
{
    *out << window.title;
}

using DisplayHolder = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// The property of a window as text; empty when it has none.
std::string textProperty(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType,
            &format, &count, &after, &data) == Success && data) {
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), count);
        else if (format == 32 && count == 1)
            text = std::to_string(*reinterpret_cast<unsigned long*>(data));
    }
    if (data)
        XFree(data);
    return text;
}

// The program's window on screen with the title, or none. The test display
// has no window manager: the program's windows are the root's children.
std::optional<Window> programWindow(Display* display, GPid program, const std::string& title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    XErrorTrap trap(display);
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (textProperty(display, children[i], "_NET_WM_PID", XA_CARDINAL) != std::to_string(program))
            continue;
        if (textProperty(display, children[i], "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False)) == title)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

class AppLaunchQuitTest : public AppLaunchTest, public ::testing::WithParamInterface<OtherWindow> {
protected:
    DisplayHolder display { nullptr, &XCloseDisplay };

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        display.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(display);
    }

    bool isOnScreen(GPid program, const std::string& title)
    {
        return programWindow(display.get(), program, title).has_value();
    }

    bool waitForOnScreen(GPid program, const std::string& title, bool shown)
    {
        return runMainLoopUntilSeen([&] { return isOnScreen(program, title) == shown; }, 60s);
    }

    // Calls up the other window as a person does, from the one browser window.
    void openOtherWindow(GPid program)
    {
        auto& other = GetParam();
        if (other.opening == OtherWindow::Opening::key) {
            ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program), "--name", ".",
                "windowfocus", "--sync", "%1" }));
            ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", other.how }));
        } else {
            ASSERT_TRUE(callProgram("/com/tavro/browser", "org.gtk.Actions", "Activate",
                g_variant_new_parsed("(%s, @av [], @a{sv} {})", other.how)));
        }
        ASSERT_TRUE(waitForOnScreen(program, other.title, true)) << other.title << " comes up";
    }

    // Asks the other window to close as the desktop does for its close
    // button or Alt+F4.
    void closeOtherWindow(GPid program)
    {
        auto window = programWindow(display.get(), program, GetParam().title);
        ASSERT_TRUE(window);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = *window;
        event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display.get(), *window, False, NoEventMask, &event);
        XFlush(display.get());
    }
};

TEST_P(AppLaunchQuitTest, TheProgramEndsWithItsLastWindowOfAnyKind)
{
    auto title = GetParam().title;
    auto kept = "http://127.0.0.1:" + std::to_string(closedPort()) + "/kept";
    auto& first = launch({ kept });
    ASSERT_TRUE(waitForWindows([&](auto& windows) { return allOnScreen(windows, 1) && windows[0]["url"] == kept; }))
        << windows().dump();

    // Closed first, the other window leaves the browser window to end the
    // program, which records it as Quit does.
    openOtherWindow(first.pid);
    closeOtherWindow(first.pid);
    ASSERT_TRUE(waitForOnScreen(first.pid, title, false));
    ASSERT_TRUE(roundTrip());
    EXPECT_FALSE(first.status) << "the browser window is still open";
    ASSERT_TRUE(closeWindow(1));
    ASSERT_TRUE(waitForExit(first)) << "no window is left";
    EXPECT_TRUE(g_spawn_check_wait_status(*first.status, nullptr)) << "an orderly end";

    std::filesystem::remove(report);
    auto& second = launch();
    ASSERT_TRUE(waitForWindows([&](auto& windows) { return allOnScreen(windows, 1) && windows[0]["url"] == kept; }))
        << "the window closed last comes back: " << windows().dump();

    // Closing the last browser window while the other stays on screen keeps
    // the program, and that window, running.
    openOtherWindow(second.pid);
    ASSERT_TRUE(closeWindow(1));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.empty(); })) << windows().dump();
    ASSERT_TRUE(roundTrip()) << "the program still answers";
    EXPECT_FALSE(second.status);
    EXPECT_TRUE(isOnScreen(second.pid, title)) << title << " stays";

    // Its close ends the program the orderly way.
    closeOtherWindow(second.pid);
    ASSERT_TRUE(waitForExit(second)) << title << " was the last window";
    EXPECT_TRUE(g_spawn_check_wait_status(*second.status, nullptr)) << "an orderly end";
    std::filesystem::remove(report);
    launch();
    EXPECT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
}

INSTANTIATE_TEST_SUITE_P(OtherWindows, AppLaunchQuitTest,
    ::testing::Values(OtherWindow { "Settings", OtherWindow::Opening::key, "ctrl+comma" },
        OtherWindow { "Tavro Guide", OtherWindow::Opening::menuAction, "guide" }),
    [](const auto& info) { return info.param.opening == OtherWindow::Opening::key ? "Settings" : "Guide"; });
