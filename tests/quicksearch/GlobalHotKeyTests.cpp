#include "support/MainLoop.h"
#include "support/PrivateDisplay.h"
#include "support/RealInput.h"

#include "platform/GlobalHotKey.h"

#include <glib.h>
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) clash with names of other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "support/OtherXClient.h"

using namespace tavro;
using tavro::testing::OtherXClient;
using tavro::testing::xdotool;
using Result = GlobalHotKey::RegistrationResult;

namespace {

constexpr unsigned ctrlAlt = ControlMask | Mod1Mask;

} // namespace

TEST(GlobalHotKey, GrabsEveryLockVariantAndReportsATakenKey)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    OtherXClient other;
    ASSERT_TRUE(other.isOpen());
    // Letters: Ctrl+Alt with a function key switches the virtual terminal in
    // XKB, and the server keeps it.
    unsigned g = other.keyCode(XK_g);
    unsigned h = other.keyCode(XK_h);
    ASSERT_TRUE(g && h);
    // The other program holds Ctrl+Alt+G only while Num Lock is on: the key
    // is still taken, since a press with Num Lock on would never reach us.
    ASSERT_TRUE(other.grab(g, ctrlAlt | Mod2Mask));

    int presses = 0;
    uint32_t pressTime = 0;
    GlobalHotKey hotKey([&](uint32_t time) {
        ++presses;
        pressTime = time;
    });
    GlobalHotKey later({});
    EXPECT_EQ(later.id(), hotKey.id() + 1);

    EXPECT_EQ(hotKey.registerKey(g, ctrlAlt).kind, Result::taken);
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_TRUE(other.grab(g, ctrlAlt)) << "a refused registration leaves none of its variants grabbed";

    EXPECT_EQ(hotKey.registerKey(h, ctrlAlt).kind, Result::registered);
    EXPECT_EQ(hotKey.registerKey(h, ctrlAlt).kind, Result::registered);
    for (unsigned lock : { 0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask) })
        EXPECT_FALSE(other.grab(h, ctrlAlt | lock)) << "variant " << lock << " is ours";

    // Taken again: the combination registered before keeps working.
    EXPECT_EQ(hotKey.registerKey(g, ctrlAlt).kind, Result::taken);
    ASSERT_TRUE(xdotool({ "key", "ctrl+alt+h" }));
    ASSERT_TRUE(runMainLoopUntil([&] { return presses == 1; }));
    EXPECT_NE(pressTime, 0u);
    // Without its modifiers the key is no shortcut.
    ASSERT_TRUE(xdotool({ "key", "h", "key", "ctrl+alt+h" }));
    ASSERT_TRUE(runMainLoopUntil([&] { return presses >= 2; }));
    EXPECT_EQ(presses, 2);

    hotKey.unregister();
    for (unsigned lock : { 0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask) })
        EXPECT_TRUE(other.grab(h, ctrlAlt | lock)) << "variant " << lock << " released";
    EXPECT_EQ(hotKey.registerKey(h, ctrlAlt).kind, Result::taken) << "nothing is held after unregistering";
}

TEST(GlobalHotKey, TheGrabEndsWithTheHotKey)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    OtherXClient other;
    unsigned j = other.keyCode(XK_j);
    int presses = 0;
    {
        GlobalHotKey hotKey([&](uint32_t) { ++presses; });
        ASSERT_EQ(hotKey.registerKey(j, ctrlAlt).kind, Result::registered);
        ASSERT_TRUE(xdotool({ "key", "ctrl+alt+j" }));
        ASSERT_TRUE(runMainLoopUntil([&] { return presses == 1; }));
    }
    EXPECT_TRUE(other.grab(j, ctrlAlt)) << "the grab ends with the hot key";
}

TEST(GlobalHotKey, WaylandSaysWhyThereIsNoShortcut)
{
    // Runs in a process of its own, so the shared connection is not yet open.
    TAVRO_ON_PRIVATE_DISPLAY();
    g_setenv("WAYLAND_DISPLAY", "wayland-tavro-test", true);
    GlobalHotKey hotKey({});
    auto result = hotKey.registerKey(65, Mod1Mask);
    g_unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(result.kind, Result::failed);
    EXPECT_NE(result.reason.find("--toggle-quick-search"), std::string::npos) << result.reason;
}
