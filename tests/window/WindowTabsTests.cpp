// Tab operations from a window: what it selects next after a close, an
// archive or a move, pinning, and Next/Previous Tab.
#include "WindowFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// The tests share one pattern: build tabs with the fixture's helpers, let one or two windows
// select some of them, act through a window, then check its selection and the store. A second
// window matters because an entry it shows is not offered to the first as a next selection.
class WindowTabsTest : public WindowFixture { };

} // namespace

TEST_F(WindowTabsTest, AfterClosingTheSelectionGoesBackToItsOpenerElseBelowElseAbove)
{
    // A null field leaves out that step of the row. The order runs a to e from top to bottom, so
    // "below" b is c and "above" e is d.
    struct Row {
        const char* name;
        const char* closed; // among a … e, in this order
        const char* openedFrom; // selected when `closed` was opened; none: selected directly
        const char* shownElsewhere; // by a second window
        const char* closedBefore; // closed before the selection is
        const char* expected;
    } rows[] = {
        { "below first", "b.example", nullptr, nullptr, nullptr, "c.example" },
        { "the last one: above", "e.example", nullptr, nullptr, nullptr, "d.example" },
        { "back to its opener, however far", "a.example", "e.example", nullptr, nullptr, "e.example" },
        { "opener closed meanwhile: below", "b.example", "e.example", nullptr, "e.example", "c.example" },
        { "opener shown elsewhere: below", "b.example", "e.example", "e.example", nullptr, "c.example" },
        { "a neighbour shown elsewhere is skipped", "b.example", nullptr, "c.example", nullptr, "d.example" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one store, so entries left by the previous row must go first or they
        // would count as neighbours. Looping over a separate vector keeps the closing from
        // disturbing the iteration.
        for (auto& entry : std::vector(store->allEntries()))
            store->closeEntry(entry, false);
        auto tabs = looseTabs(space, { "a.example", "b.example", "c.example", "d.example", "e.example" });
        // The host must be one of the five above, because the result of the search is dereferenced
        // directly.
        auto byHost = [&](const char* host) {
            return *std::find_if(tabs.begin(), tabs.end(), [&](auto& entry) { return hostOf(entry) == host; });
        };
        auto window = openWindow();
        auto other = openWindow();
        if (row.openedFrom) {
            // The opener has to be selected before showOpenedEntry runs, as the window's current
            // selection is what the closed tab later goes back to.
            window->select(byHost(row.openedFrom));
            window->showOpenedEntry(byHost(row.closed));
        } else {
            window->select(byHost(row.closed));
        }
        if (row.shownElsewhere)
            other->select(byHost(row.shownElsewhere));
        // This close goes through the store, so the window's selection stays on the tab under test
        // while its opener disappears.
        if (row.closedBefore)
            store->closeEntry(byHost(row.closedBefore), false);

        auto closed = byHost(row.closed);
        // With b closed and c shown by the second window, the search goes on below to d. With b
        // opened from e and e shown by the second window, the opener is passed over and c,
        // directly below, is taken.
        window->closeSelectedEntry(true);
        EXPECT_EQ(selectedHost(*window), row.expected);
        EXPECT_FALSE(store->hasEntry(*closed));
        // Both windows are closed before the next row opens its own pair, so their selections
        // cannot count as shown elsewhere there.
        registry->windowClosed(*window);
        registry->windowClosed(*other);
    }
}

TEST_F(WindowTabsTest, ClosingTheOnlyTabOrAPinnedOneLeavesNoSelection)
{
    auto pinned = pinnedTab("pinned.example");
    auto only = looseTabs(space, { "only.example" });
    auto window = openWindow();
    window->select(only[0]);
    window->closeEntry(only[0], true);
    EXPECT_FALSE(window->selectedEntryID.get()) << "pinned entries are never picked";
    // The space must have no entry in the map at all, not one holding an empty selection.
    EXPECT_FALSE(window->selectionBySpace().contains(space));
    EXPECT_EQ(store->recentlyClosed().size(), 1u);

    // The host stays the same and only the path changes, so the path check below is the one that
    // proves the reset.
    store->tab(*pinned)->setURL(url("https://pinned.example/elsewhere"));
    window->select(pinned);
    window->closeSelectedEntry(true);
    EXPECT_TRUE(store->hasEntry(*pinned)) << "a pinned entry stays in the grid";
    EXPECT_EQ(hostOf(pinned), "pinned.example");
    EXPECT_EQ(store->tab(*pinned)->url()->path(), "/") << "reset to its pinned address";
    EXPECT_FALSE(window->selectedEntryID.get());
}

TEST_F(WindowTabsTest, ClosingInsideACollapsedFolderPicksAVisibleNeighbour)
{
    // Passing false makes the folder collapsed. hidden2 is the nearest entry below hidden1, yet it
    // must be passed over because its folder does not show it.
    auto collapsed = folderWith(space, { "hidden1.example", "hidden2.example" }, false);
    auto loose = looseTabs(space, { "loose.example" });
    auto window = openWindow();
    window->select(collapsed.second[0]);
    window->closeSelectedEntry(true);
    EXPECT_EQ(selectedHost(*window), "loose.example");
}

TEST_F(WindowTabsTest, ArchivingTheSelectionPicksTheNextLikeClosing)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto window = openWindow();
    window->select(tabs[1]);
    window->archiveEntry(tabs[1]);
    EXPECT_EQ(selectedHost(*window), "c.example");
    EXPECT_TRUE(store->archivedTab(tabs[1]->tabID()));

    window->archiveEntry(tabs[0]); // not shown: archived without touching the selection
    EXPECT_EQ(selectedHost(*window), "c.example");
    EXPECT_FALSE(store->hasEntry(*tabs[0]));

    auto folder = folderWith(space, { "kept.example" });
    window->archiveEntry(folder.second[0]);
    EXPECT_TRUE(store->hasEntry(*folder.second[0])) << "tabs in folders are never archived";
}

TEST_F(WindowTabsTest, MovingTheSelectionToAnotherSpaceSelectsItsNeighbourFirst)
{
    auto other = addSpace("Other");
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto mover = openWindow();
    auto watcher = openWindow();
    mover->select(tabs[1]);
    watcher->select(tabs[2]);

    // b leaves from between a and c. Its lower neighbour c is selected in the watcher, so the
    // mover falls back to a above.
    mover->moveEntry(tabs[1], SidebarDestination::loose(other->id(), 0));
    EXPECT_EQ(selectedHost(*mover), "a.example") << "c is the other window's";
    EXPECT_EQ(tabs[1]->spaceID(), other->id());

    // The dragged tab is the other window's: that window picks another entry.
    mover->moveEntry(tabs[2], SidebarDestination::loose(other->id(), 0));
    // With b and c gone, a is the only loose tab left in the first space. selectedHost gives
    // "none" when nothing is selected.
    EXPECT_EQ(selectedHost(*watcher), "none") << "a is the mover's own";
    EXPECT_EQ(selectedHost(*mover), "a.example");

    // Into the pinned grid: every space shows it, no selection changes.
    mover->moveEntry(tabs[0], SidebarDestination::pinned(0));
    EXPECT_EQ(selectedHost(*mover), "a.example");
}

TEST_F(WindowTabsTest, UnpinningWhatAnotherSpacesWindowShowsLeavesThatWindowEmpty)
{
    auto other = addSpace("Other");
    auto pinned = pinnedTab("pinned.example");
    auto window = openWindow();
    auto elsewhere = openWindow(other->id());
    elsewhere->select(pinned);

    // While pinned, the entry can be shown in any space. Unpinning makes it a loose tab of this
    // window's space, so a window on the other space can no longer keep it selected.
    window->togglePin(pinned);
    EXPECT_FALSE(pinned->isPinned());
    EXPECT_EQ(store->looseEntries(space).front(), pinned) << "unpinned to the top of the loose tabs";
    EXPECT_FALSE(elsewhere->selectedEntryID.get());
    EXPECT_FALSE(elsewhere->selectionBySpace().contains(other->id()));

    // Pinned while the other entry is loose, so it is already in the grid when that one is pinned
    // again and appended after it.
    auto first = pinnedTab("first.example");
    window->togglePin(pinned);
    EXPECT_EQ(store->pinnedEntries().back(), pinned) << "pinned at the end of the grid";
    EXPECT_EQ(store->pinnedEntries().front(), first);
}

TEST_F(WindowTabsTest, AFolderExpandsOnlyForATabSomeWindowShows)
{
    auto collapsed = folderWith(space, { "inside.example" }, false);
    auto tabs = looseTabs(space, { "shown.example", "unseen.example" });
    auto window = openWindow();
    window->select(tabs[0]);

    // The unselected tab has to move first: the second move expands the folder, after which this
    // case could no longer be checked.
    window->moveEntry(tabs[1], SidebarDestination::folder(collapsed.first->id(), 0));
    EXPECT_FALSE(collapsed.first->isExpanded());
    window->moveEntry(tabs[0], SidebarDestination::folder(collapsed.first->id(), 0));
    EXPECT_TRUE(collapsed.first->isExpanded());
    EXPECT_EQ(selectedHost(*window), "shown.example");
}

TEST_F(WindowTabsTest, NextAndPreviousTabCyclePinnedThenVisibleEntries)
{
    auto pinned = pinnedTab("pinned.example");
    auto open = folderWith(space, { "infolder.example" });
    auto collapsed = folderWith(space, { "hidden.example" }, false);
    auto loose = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto window = openWindow();
    auto other = openWindow();
    // Takes b out of the first window's cycle, which leaves four stops: pinned, infolder, a and c.
    // The fifth Next therefore wraps round to pinned.
    other->select(loose[1]);

    // The selection carries over from one step to the next and between calls, so later
    // expectations depend on where the last call ended.
    auto steps = [&](int step, int count) {
        std::vector<std::string> hosts;
        for (int i = 0; i < count; ++i) {
            window->stepTab(step);
            hosts.push_back(selectedHost(*window));
        }
        return hosts;
    };
    // Nothing selected: Next starts at the first entry, Previous at the last.
    EXPECT_EQ(steps(+1, 5), (std::vector<std::string> { "pinned.example", "infolder.example", "a.example", "c.example", "pinned.example" }));
    // A tab in a collapsed folder is not part of the cycle, so there is no position to step back
    // from. Previous starts at c, then skips b and reaches a.
    window->select(collapsed.second[0]);
    EXPECT_EQ(steps(-1, 2), (std::vector<std::string> { "c.example", "a.example" })) << "from a hidden entry: the last";

    // The new space has no tabs of its own, so the pinned entry is its whole cycle. The first
    // window ended on a, which leaves pinned free to be selected here.
    auto lone = openWindow(addSpace("Lone")->id());
    lone->stepTab(+1);
    EXPECT_EQ(selectedHost(*lone), "pinned.example");
    // Copied into an int before the step, so a further focus request would show up as a different
    // value.
    int focus = lone->pageFocusRequest;
    registry->windowClosed(*window);
    registry->windowClosed(*other);
    lone->stepTab(+1);
    EXPECT_EQ(lone->pageFocusRequest.get(), focus) << "a cycle of one does nothing";
}
