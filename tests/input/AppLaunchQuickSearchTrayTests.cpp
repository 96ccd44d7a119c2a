// Tavro's status icon in the real program: a tray host's watcher on the
// program's bus sees it register, and its menu calls up the card, keeps the
// program running without a window, opens a window and quits.
#include "AppLaunchFixture.h"

#include "platform/StatusNotifierItem.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "window/QuickSearchMenuBarItem.h"

// Xlib's macros (None, Bool, Status) clash with names of other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tavro::testing {
namespace {

class AppLaunchQuickSearchTrayTest : public AppLaunchTest {
protected:
    Display* display = nullptr;
    std::string savedBus;

    AppLaunchQuickSearchTrayTest() { withQuickSearch = true; }

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "needs an X display";
        // The watcher lives on the program's own bus, as the desktop's would.
        if (auto* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            savedBus = address;
        g_setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), true);
    }

    void TearDown() override
    {
        AppLaunchTest::TearDown();
        if (savedBus.empty())
            g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            g_setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), true);
        if (display)
            XCloseDisplay(display);
    }

    nlohmann::json card() const
    {
        std::ifstream in(report);
        if (!in)
            return nullptr;
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_discarded() || !parsed.contains("quickSearch") ? nlohmann::json() : parsed["quickSearch"];
    }

    bool waitForCard(const std::function<bool(const nlohmann::json&)>& condition)
    {
        return runMainLoopUntil([&] {
            auto shown = card();
            return !shown.is_null() && condition(shown);
        }, 60s);
    }

    // A click on an entry of the item's menu, as the tray host sends it.
    static bool choose(FakeStatusNotifierWatcher& watcher, const std::string& program, int32_t entry)
    {
        GVariant* reply = watcher.call(program, StatusNotifierItem::menuPath, "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", entry, "clicked", g_variant_new_int32(0), 0u));
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }
};

TEST_F(AppLaunchQuickSearchTrayTest, TheItemCallsUpTheCardKeepsTheProgramWithoutAWindowAndQuitsIt)
{
    // Another program holds Alt+Space: only the item can keep the program.
    unsigned space = XKeysymToKeycode(display, XK_space);
    XGrabKey(display, int(space), Mod1Mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());

    auto& program = launch();
    ASSERT_TRUE(waitForStart());
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); }));
    ASSERT_TRUE(waitForCard([](auto& card) { return card["registration"] == "taken"; })) << card().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return !watcher.registered.empty(); }, 60s));
    auto sender = watcher.registered.front().sender;

    ASSERT_TRUE(choose(watcher, sender, QuickSearchMenuBarItem::quickSearch)) << watcher.lastError;
    EXPECT_TRUE(waitForCard([](auto& card) { return card["shown"] == true; })) << card().dump();
    ASSERT_TRUE(choose(watcher, sender, QuickSearchMenuBarItem::quickSearch)) << watcher.lastError;
    EXPECT_TRUE(waitForCard([](auto& card) { return card["shown"] == false; })) << card().dump();

    // The last window closed, the program stays for the item.
    ASSERT_TRUE(closeWindow(1));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.empty(); }));
    ASSERT_TRUE(roundTrip());
    EXPECT_FALSE(program.status.has_value());

    ASSERT_TRUE(choose(watcher, sender, QuickSearchMenuBarItem::newWindow)) << watcher.lastError;
    EXPECT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();

    ASSERT_TRUE(choose(watcher, sender, QuickSearchMenuBarItem::quit)) << watcher.lastError;
    EXPECT_TRUE(waitForExit(program));
}

TEST_F(AppLaunchQuickSearchTrayTest, WithoutATrayHostTheLastWindowStillQuits)
{
    unsigned space = XKeysymToKeycode(display, XK_space);
    XGrabKey(display, int(space), Mod1Mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    auto& program = launch();
    ASSERT_TRUE(waitForStart());
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); }));
    ASSERT_TRUE(waitForCard([](auto& card) { return card["registration"] == "taken"; })) << card().dump();
    ASSERT_TRUE(closeWindow(1));
    EXPECT_TRUE(waitForExit(program));
}

} // namespace
} // namespace tavro::testing
