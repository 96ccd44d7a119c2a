// Selecting and showing entries: one window per entry, the window's own
// picks, remembered selections, links and themes.
#include "WindowFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class WindowSelectionTest : public WindowFixture { };

} // namespace

TEST_F(WindowSelectionTest, TwoWindowsOnOneSpaceNeverShowTheSameEntry)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto first = openWindow();
    auto second = openWindow();
    first->select(tabs[1]);
    second->select(tabs[2]);

    // The second window takes the first one's entry: the first moves to the
    // free neighbour below it, else above it (c is taken, so a).
    second->select(tabs[1]);
    EXPECT_EQ(selectedHost(*second), "b.example");
    EXPECT_EQ(selectedHost(*first), "a.example");

    // With no free neighbour left, the window that loses its entry shows
    // nothing and forgets what it remembered for the space.
    store->closeEntry(tabs[2], false);
    first->select(tabs[1]);
    EXPECT_EQ(selectedHost(*first), "b.example");
    EXPECT_FALSE(second->selectedEntryID.get()) << "a is shown by the first window";
    EXPECT_FALSE(second->selectionBySpace().contains(space));
    EXPECT_EQ(store->shownEntryIDs(), (std::set<Uuid> { tabs[1]->id() }));
}

TEST_F(WindowSelectionTest, TheWindowsOwnPickDoesNotCountAsAnAccess)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto first = openWindow();
    auto second = openWindow();
    first->select(tabs[1]);
    auto old = clock - std::chrono::hours(30);
    store->tab(*tabs[0])->setLastAccessedAt(old);
    clock += std::chrono::minutes(1);

    second->select(tabs[1]); // the first window picks a by itself
    EXPECT_EQ(selectedHost(*first), "a.example");
    EXPECT_EQ(store->tab(*tabs[0])->lastAccessedAt(), old);
    EXPECT_EQ(store->tab(*tabs[1])->lastAccessedAt(), clock);
    EXPECT_EQ(first->pageFocusRequest.get(), 1) << "no focus for the window's own pick";
    EXPECT_EQ(second->pageFocusRequest.get(), 1);
}

TEST_F(WindowSelectionTest, SelectingAnEntryOfAnotherSpaceSwitchesFirstAndAPinnedOneDoesNot)
{
    auto other = addSpace("Other");
    auto away = looseTabs(other->id(), { "away.example" });
    auto pinned = pinnedTab("pinned.example");
    auto window = openWindow();
    window->setLibrary(LibrarySection::history);

    window->select(away[0]);
    EXPECT_EQ(window->currentSpaceID.get(), other->id());
    EXPECT_FALSE(window->library.get());
    EXPECT_EQ(defaults->stringForKey("mac.lastSpaceID"), other->id().string());

    window->select(pinned);
    EXPECT_EQ(window->currentSpaceID.get(), other->id());
    EXPECT_EQ(window->selectionBySpace().at(other->id()), pinned->id());

    store->closeEntry(away[0], false);
    int focus = window->pageFocusRequest;
    window->setLibrary(LibrarySection::history);
    window->select(away[0]);
    EXPECT_EQ(window->selectedEntryID.get(), pinned->id()) << "an entry the store no longer holds changes nothing";
    EXPECT_EQ(window->library.get(), LibrarySection::history);
    EXPECT_EQ(window->pageFocusRequest.get(), focus);
}

TEST_F(WindowSelectionTest, TheNeighboursOfAnEntryInACollapsedFolderLieAroundTheFolder)
{
    auto before = folderWith(space, { "open1.example" });
    auto collapsed = folderWith(space, { "hidden1.example", "hidden2.example" }, false);
    auto loose = looseTabs(space, { "loose.example" });
    auto window = openWindow();
    window->select(collapsed.second[0]);

    window->selectAnotherEntry(*collapsed.second[0], {});
    EXPECT_EQ(selectedHost(*window), "loose.example") << "never the folder's hidden sibling";
    window->select(loose[0]);
    window->selectAnotherEntry(*loose[0], { loose[0]->id() });
    EXPECT_EQ(selectedHost(*window), "open1.example") << "the anchor keeps its place though it is skipped";

    auto pinned = pinnedTab("pinned.example");
    window->select(pinned);
    window->selectAnotherEntry(*pinned, {});
    EXPECT_FALSE(window->selectedEntryID.get()) << "a pinned entry has no neighbours";
    EXPECT_FALSE(window->selectionBySpace().contains(space));
}

TEST_F(WindowSelectionTest, LinksOpenAsNewTabsAtTheTopAndTheLastIsShownAsOpenedFromTheSelection)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    window->openLinks({ url("https://one.example/"), url("https://two.example/"), url("https://three.example/") });

    auto loose = store->looseEntries(space);
    ASSERT_EQ(loose.size(), 4u);
    EXPECT_EQ(hostOf(loose[0]), "three.example");
    EXPECT_EQ(hostOf(loose[2]), "one.example");
    EXPECT_EQ(selectedHost(*window), "three.example");
    ASSERT_TRUE(window->cameFrom);
    EXPECT_EQ(window->cameFrom->previous, tabs[0]->id());

    // From the new-tab bar (nothing selected) there is no way back to keep.
    auto fresh = openWindow();
    fresh->openLinks({ url("https://four.example/") });
    EXPECT_EQ(selectedHost(*fresh), "four.example");
    EXPECT_FALSE(fresh->cameFrom);
    fresh->showOpenedEntry(fresh->selectedEntry());
    EXPECT_FALSE(fresh->cameFrom) << "the entry already selected is not opened from itself";
}

TEST_F(WindowSelectionTest, ThePreviewThemeAppliesToItsSpaceOrToAnySpaceWithoutOne)
{
    auto other = addSpace("Other");
    store->spaces()[0]->setColorName("sky@60");
    auto window = openWindow();
    auto lilac = SpaceTheme::fromText("lilac@90");

    window->setThemePreview(ThemePreview { other->id(), lilac });
    EXPECT_EQ(window->currentTheme(), SpaceTheme::fromText("sky@60"));
    window->setThemePreview(ThemePreview { std::nullopt, lilac });
    EXPECT_EQ(window->currentTheme(), lilac);

    window->clearThemePreview(other->id());
    EXPECT_TRUE(window->themePreview.get()) << "only a preview of that space goes";
    window->clearThemePreview(std::nullopt);
    EXPECT_FALSE(window->themePreview.get());

    auto callback = window->setupPreviewCallback();
    callback(space, lilac);
    EXPECT_EQ(window->currentTheme(), lilac);
    callback(space, std::nullopt);
    EXPECT_FALSE(window->themePreview.get());
    window.reset();
    callback(space, lilac); // the window is gone: nothing happens
}

TEST_F(WindowSelectionTest, TheCurrentSpaceFollowsADeletedSpaceToItsSuccessor)
{
    auto second = addSpace("Second");
    auto third = addSpace("Third");
    auto window = openWindow(third->id());
    // The deletion itself would move the window through the registry's
    // callback; read the space before that repair.
    registry.reset();
    store->deleteSpace(third);
    EXPECT_EQ(window->currentSpaceID.get(), third->id());
    EXPECT_EQ(window->currentSpace(), second);
    EXPECT_EQ(window->validCurrentSpaceID(), second->id());
}

TEST_F(WindowSelectionTest, ReadingTheSelectedSessionNeverMakesOne)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    EXPECT_FALSE(pages->existingSession(*tabs[0]));
    EXPECT_FALSE(window->selectedSession());
    EXPECT_FALSE(window->frontSession());
    EXPECT_FALSE(pages->existingSession(*tabs[0])) << "reading made no page";
    auto made = pages->session(*tabs[0]);
    EXPECT_EQ(window->selectedSession(), made);
}
