// The sidebar's rows and pinned tiles under real input through the X server
// (xdotool): a middle click on a tab row closes its tab only when the button
// goes down and up over that row, and a click on a pinned tile selects it.
#include "SidebarInputFixture.h"

#include "favicon/FaviconStore.h"
#include "sidebar/PinnedGrid.h"
#include "sidebar/PinnedTile.h"
#include "sidebar/SidebarView.h"
#include "sidebar/SpacePage.h"
#include "sidebar/TabRow.h"
#include "support/RealInput.h"

#include <gdk/x11/gdkx.h>
#include <gio/gio.h>
#include <glibmm/main.h>

namespace tavro::testing {
namespace {

class RowMiddleClickInputTest : public SidebarInputFixture {
protected:
    SidebarView* view = nullptr;

    void showSidebar()
    {
        view = Gtk::make_managed<SidebarView>(window, FaviconStore::inMemory());
        showFocused(*view, 300, 600);
        ASSERT_TRUE(waitFor([&] { return view->currentPage() && !view->currentPage()->list().isAnimating(); }));
        settle();
    }

    void moveTo(std::pair<int, int> point)
    {
        runWhileLooping("xdotool mousemove --window " + std::to_string(xid()) + " " + std::to_string(point.first) + " "
            + std::to_string(point.second));
        settle();
    }

    void button(const char* action, int number)
    {
        runWhileLooping(std::string("xdotool ") + action + " " + std::to_string(number));
        settle();
    }

    // A round trip through the X server, then the main loop until idle.
    void settle()
    {
        gdk_display_sync(gdk_display_get_default());
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }, std::chrono::seconds(60)));
    }
};

TEST_F(RowMiddleClickInputTest, AMiddleClickClosesTheTabItWentDownAndUpOn)
{
    struct Case {
        const char* name;
        int button;
        int downOn; // the row under the pointer when the button goes down
        int upOn; // and when it comes up
        bool sidebarHidden;
        bool peeking;
        bool closes;
    } cases[] = {
        { "middle, same row", 2, 1, 1, false, false, true },
        { "middle, up on another row", 2, 1, 2, false, false, false },
        { "another button", 8, 1, 1, false, false, false },
        { "middle, sidebar hidden", 2, 1, 1, true, false, false },
        { "middle, hidden sidebar peeking", 2, 0, 0, true, true, true },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
        window->setIsSidebarHidden(test.sidebarHidden);
        window->setIsSidebarPeeking(test.peeking);
        showSidebar();
        auto* page = view->currentPage();
        auto* down = page->tabRow(tabs[test.downOn]->id());
        auto* up = page->tabRow(tabs[test.upOn]->id());
        ASSERT_TRUE(down && up);
        auto upAt = centreOf(*up);
        moveTo(centreOf(*down));
        button("mousedown", test.button);
        moveTo(upAt);
        button("mouseup", test.button);
        if (test.closes) {
            EXPECT_TRUE(waitFor([&] { return !store->hasEntry(*tabs[test.downOn]); }));
        } else {
            // The release has been handled by now (settle went round the X
            // server and the main loop).
            EXPECT_TRUE(store->hasEntry(*tabs[test.downOn]));
        }
        for (int other = 0; other < 3; ++other) {
            if (other != test.downOn || !test.closes)
                EXPECT_TRUE(store->hasEntry(*tabs[other])) << other;
        }
        shown.reset();
        window->setIsSidebarPeeking(false);
        window->setIsSidebarHidden(false);
        for (auto& tab : tabs) {
            if (store->hasEntry(*tab))
                window->closeEntry(tab, false);
        }
    }
}

TEST_F(RowMiddleClickInputTest, APinnedTabShowsAsATileAndAClickOnItSelectsIt)
{
    auto loose = looseTabs(space, { "a.example" });
    auto pinned = pinnedTab("mail.example");
    window->select(loose[0]);
    showSidebar();
    auto* tile = view->pinnedGrid().tile(pinned->id());
    ASSERT_TRUE(tile);
    EXPECT_FALSE(view->currentPage()->tabRow(pinned->id())) << "a pinned tab has no row";
    ASSERT_TRUE(waitFor([&] { return tile->get_mapped() && tile->get_width() > 20; }));
    moveTo(centreOf(*tile));
    button("click", 1);
    EXPECT_TRUE(waitFor([&] { return window->selectedEntryID.get() == std::optional(pinned->id()); }));
}

} // namespace
} // namespace tavro::testing
