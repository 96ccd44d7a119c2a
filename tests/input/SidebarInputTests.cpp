// The sidebar under real input through the X server (xdotool): clicks select
// and close tabs, a double click on a folder's name renames it while keys on
// its header only open and close it, and a row lights up only when the
// pointer really moves over it.
#include "SidebarInputFixture.h"

#include "design/IconButton.h"
#include "favicon/FaviconStore.h"
#include "sidebar/FolderNameField.h"
#include "sidebar/FolderRow.h"
#include "sidebar/SpacePage.h"
#include "sidebar/TabRow.h"
#include "support/RealInput.h"

#include <gdk/x11/gdkx.h>
#include <gio/gio.h>
#include <glibmm/main.h>

namespace tavro::testing {
namespace {

class SidebarInputTest : public SidebarInputFixture {
protected:
    SpacePage* page = nullptr;

    void showPage()
    {
        page = Gtk::make_managed<SpacePage>(window, store->space(space), FaviconStore::inMemory());
        showFocused(*page, 300, 500);
        settle();
    }

    // The pointer comes to the point as a hand brings it: from a little
    // to its left, then onto it.
    void moveTo(std::pair<int, int> point)
    {
        moveExactlyTo({ point.first - 4, point.second });
        moveExactlyTo(point);
    }
    void moveExactlyTo(std::pair<int, int> point)
    {
        runWhileLooping("xdotool mousemove --window " + std::to_string(xid()) + " " + std::to_string(point.first) + " "
            + std::to_string(point.second));
        settle();
    }
    void clickAt(std::pair<int, int> point, int clicks = 1)
    {
        moveTo(point);
        runWhileLooping("xdotool click --repeat " + std::to_string(clicks) + " --delay 60 1");
        settle();
    }

    void pressKey(const std::string& key)
    {
        runWhileLooping("xdotool key " + key);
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

TEST_F(SidebarInputTest, AClickOnARowSelectsItsTabAndItsCloseButtonClosesIt)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    showPage();
    auto* row = page->tabRow(tabs[1]->id());
    clickAt(centreOf(*row));
    EXPECT_TRUE(waitFor([&] { return window->selectedEntryID.get() == std::optional(tabs[1]->id()); }));

    // The pointer rests over the row: its close button shows and closes it.
    EXPECT_TRUE(waitFor([&] { return row->isRevealed(); }));
    clickAt(centreOf(row->closeButton()));
    EXPECT_TRUE(waitFor([&] { return !store->hasEntry(*tabs[1]); }));
}

TEST_F(SidebarInputTest, ADoubleClickOnAFolderNameRenamesItAndLeavesItOpen)
{
    auto [folder, inFolder] = folderWith(space, { "a.example" });
    folder->setName("Reading");
    showPage();
    auto* row = page->folderRow(folder->id());
    clickAt(centreOf(row->nameLabel()), 2);
    EXPECT_TRUE(waitFor([&] { return row->nameField() != nullptr; }));
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(row->nameField()->get_text(), "Reading");
    EXPECT_TRUE(waitFor([&] {
        auto* focus = shown->window->get_focus();
        return focus && (focus == row->nameField() || focus->is_ancestor(*row->nameField()));
    }));

    // A double click after the name opens and closes the folder and starts
    // no rename.
    window->finishFolderRename();
    EXPECT_TRUE(waitFor([&] { return row->nameField() == nullptr; }));
    auto& header = row->header();
    EXPECT_TRUE(waitFor([&] { return header.get_mapped() && header.get_width() > 100; }));
    clickAt(pointOf(header, header.get_width() - 40, header.get_height() / 2.0), 2);
    EXPECT_FALSE(window->editingFolderID.get());
    EXPECT_TRUE(folder->isExpanded());
}

TEST_F(SidebarInputTest, SpaceOrReturnOnAFolderHeaderAfterADoubleClickOnlyOpensOrClosesIt)
{
    auto [folder, inFolder] = folderWith(space, { "a.example" });
    folder->setName("Reading");
    showPage();
    auto* row = page->folderRow(folder->id());
    clickAt(centreOf(row->nameLabel()), 2);
    ASSERT_TRUE(waitFor([&] { return row->nameField() != nullptr; }));
    window->finishFolderRename();
    ASSERT_TRUE(waitFor([&] { return row->nameField() == nullptr && row->header().get_mapped(); }));

    auto& header = row->header().button();
    ASSERT_TRUE(header.grab_focus());
    for (const char* key : { "space", "Return" }) {
        SCOPED_TRACE(key);
        bool wasExpanded = folder->isExpanded();
        pressKey(key);
        ASSERT_TRUE(waitFor([&] { return folder->isExpanded() != wasExpanded; }));
        EXPECT_FALSE(window->editingFolderID.get()) << "a key is no double click";
        EXPECT_FALSE(row->nameField());
    }
}

TEST_F(SidebarInputTest, RowsMovedUnderARestingPointerDoNotTakeTheHighlight)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    showPage();
    auto* second = page->tabRow(tabs[1]->id());
    auto* third = page->tabRow(tabs[2]->id());
    auto at = centreOf(*second);
    moveTo(at);
    EXPECT_TRUE(waitFor([&] { return second->isHovered(); }));

    // The second tab closes: the third slides up under the resting pointer.
    window->withAnimation(SharedAnimations::quickSpring, [&] { window->closeEntry(tabs[1], true); });
    ASSERT_TRUE(waitFor([&] { return !page->list().isAnimating() && centreOf(*third) == at; }));
    settle();
    EXPECT_FALSE(third->isHovered());

    // A real move over it lights it up.
    moveExactlyTo({ at.first + 2, at.second });
    EXPECT_TRUE(waitFor([&] { return third->isHovered(); }));
}

TEST_F(SidebarInputTest, TheFirstRealMoveOverARowThatSlidUnderThePointerLightsIt)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    showPage();
    auto* first = page->tabRow(tabs[0]->id());
    auto at = centreOf(*first);
    moveTo(at);
    ASSERT_TRUE(waitFor([&] { return first->isHovered(); }));

    // A new tab at the top pushes the rows down: the new row slides under
    // the resting pointer, and nothing crosses it until the pointer moves.
    auto added = store->openNewTab(url("https://c.example/"), space);
    TabRow* arrived = nullptr;
    ASSERT_TRUE(waitFor([&] {
        arrived = page->tabRow(added->id());
        return arrived && !page->list().isAnimating() && centreOf(*arrived) == at;
    })) << "the new row comes to stand where the first stood";
    settle();
    EXPECT_FALSE(arrived->isHovered());

    // One move, a single motion event, is a move.
    moveExactlyTo({ at.first + 2, at.second });
    EXPECT_TRUE(waitFor([&] { return arrived->isHovered(); }));
    EXPECT_TRUE(waitFor([&] { return !first->isHovered(); }));
}

} // namespace
} // namespace tavro::testing
