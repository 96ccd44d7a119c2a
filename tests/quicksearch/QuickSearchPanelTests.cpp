// The Quick Search panel on a display of its own: where the X server puts it,
// what it tells a window manager, and what losing the keyboard and Escape ask
// of its owner.
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/PrivateDisplay.h"
#include "support/RealInput.h"

#include "quicksearch/QuickSearchPanel.h"

#include <gtkmm/entry.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with names of other headers.
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>

namespace tavro::testing {
namespace {

struct CountingOwner : QuickSearchPanel::Owner {
    int hides = 0;
    int escapes = 0;
    void hide() override { ++hides; }
    void escape() override { ++escapes; }
};

class QuickSearchPanelTest : public ::testing::Test {
protected:
    std::shared_ptr<CountingOwner> owner = std::make_shared<CountingOwner>();
    std::unique_ptr<QuickSearchPanel> panel;
    Gtk::Entry* field = nullptr;

    void SetUp() override
    {
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "no display";
    }

    // A panel holding one field, ordered in at `frame` and waited on until it
    // has the keyboard.
    bool showPanel(const QuickSearchPanel::Rect& frame)
    {
        panel = std::make_unique<QuickSearchPanel>(owner);
        field = Gtk::make_managed<Gtk::Entry>();
        panel->set_child(*field);
        panel->setFrame(frame);
        panel->orderFront(0);
        return runMainLoopUntil([&] { return panel->get_mapped() && panel->is_active() && fieldHasFocus(); });
    }

    // The entry's text part takes the keys.
    bool fieldHasFocus() const
    {
        auto* focus = panel->get_focus();
        return focus && (focus == field || focus->is_ancestor(*field));
    }

    Display* xdisplay() const { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
    ::Window xid() const { return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(panel->gobj()))); }

    std::vector<std::string> windowStates() const
    {
        std::vector<std::string> names;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(xdisplay(), xid(), XInternAtom(xdisplay(), "_NET_WM_STATE", False), 0, 64, False,
                XA_ATOM, &type, &format, &count, &left, &data) == Success && data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(xdisplay(), atoms[i]);
                names.emplace_back(name ? name : "");
                if (name)
                    XFree(name);
            }
            XFree(data);
        }
        return names;
    }
};

TEST_F(QuickSearchPanelTest, IsPlacedAtItsFrameWithTheKeyboardAndKeptOutOfTheTaskBarAndPager)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "placement is the X server's";
    ASSERT_TRUE(showPanel({ 120, 90, 400, 240 }));
    auto placed = [&](int x, int y, int width, int height) {
        XWindowAttributes attributes {};
        ::Window child = 0;
        int rootX = 0, rootY = 0;
        XSync(xdisplay(), False);
        return XGetWindowAttributes(xdisplay(), xid(), &attributes)
            && XTranslateCoordinates(xdisplay(), xid(), DefaultRootWindow(xdisplay()), 0, 0, &rootX, &rootY, &child)
            && rootX == x && rootY == y && attributes.width == width && attributes.height == height;
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return placed(120, 90, 400, 240); }));
    auto states = windowStates();
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_PAGER"), states.end());
    EXPECT_FALSE(panel->get_decorated());

    // Moved while on screen, for the next show on another monitor.
    panel->setFrame({ 300, 200, 400, 240 });
    EXPECT_TRUE(runMainLoopUntil([&] { return placed(300, 200, 400, 240); }));

    // Ordered out and in again, it takes the keyboard again.
    panel->orderOut();
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel->get_mapped(); }));
    panel->orderFront(0);
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->is_active() && fieldHasFocus() && placed(300, 200, 400, 240); }));
    EXPECT_EQ(owner->hides, 0);
}

TEST_F(QuickSearchPanelTest, EscapeStepsBackAndLosingTheKeyboardHidesThroughItsOwner)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    ASSERT_TRUE(showPanel({ 100, 100, 400, 200 }));
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    ASSERT_TRUE(runMainLoopUntil([&] { return owner->escapes == 1; }));
    EXPECT_EQ(owner->hides, 0);

    // Another window takes the keyboard: the panel asks to be hidden, once.
    Gtk::Window other;
    other.set_default_size(200, 100);
    other.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return other.is_active(); }));
    EXPECT_TRUE(runMainLoopUntil([&] { return owner->hides == 1; }));
    EXPECT_EQ(owner->escapes, 1);

    // Hidden without ever having the keyboard again, it asks nothing more.
    panel->orderOut();
    ASSERT_TRUE(runQueuedWork());
    EXPECT_EQ(owner->hides, 1);
}

TEST_F(QuickSearchPanelTest, APanelWhoseOwnerIsGoneAsksNothing)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    ASSERT_TRUE(showPanel({ 100, 100, 400, 200 }));
    std::weak_ptr<CountingOwner> watched = owner;
    owner.reset();
    ASSERT_TRUE(watched.expired());
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    Gtk::Window other;
    other.present();
    // Nothing to count: the point is that neither call reaches a dead owner.
    EXPECT_TRUE(runMainLoopUntil([&] { return other.is_active() && !panel->is_active(); }));
}

} // namespace
} // namespace tavro::testing
