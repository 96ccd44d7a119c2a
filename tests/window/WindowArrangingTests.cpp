// Arranging the sidebar from a window: drops of tabs, folders, spaces and
// links, moving a space one place along, and the Library's show-or-hide
// toggle with the spring each direction uses.
#include "WindowFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// Adds readers that turn the store's entries and spaces into plain lists of strings, so that one
// comparison checks both membership and order.
class WindowArrangingTest : public WindowFixture {
protected:
    // Keeps the order of the entries given, which is what the drops are meant to change.
    std::vector<std::string> hosts(const std::vector<std::shared_ptr<SidebarEntry>>& entries)
    {
        std::vector<std::string> result;
        for (auto& entry : entries)
            result.push_back(hostOf(entry));
        return result;
    }

    std::vector<std::string> spaceNames()
    {
        std::vector<std::string> names;
        for (auto& held : store->spaces())
            names.push_back(held->name());
        return names;
    }

    // Compared before and after an action: an equal count shows that nothing was written.
    int saves() { return store->modelContext()->saveCount(); }
};

} // namespace

TEST_F(WindowArrangingTest, DroppingATabMovesItAndADropInPlaceChangesNothing)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    // The folder starts collapsed, so that the later drop has something to open.
    auto [folder, inFolder] = folderWith(space, { "x.example" }, false);
    auto window = openWindow();
    window->select(tabs[0]);

    window->setEditingFolderID(folder->id());
    // Taken after the rename begins, so that only the drop itself could raise it.
    int before = saves();
    // Just before b is where a already stands, so this counts as no move and returns false.
    EXPECT_FALSE(window->moveEntriesAnimated(SidebarDragged::entry(tabs[0]->id()), SidebarDropTarget::beforeEntry(tabs[1]->id())));
    EXPECT_FALSE(window->editingFolderID.get()) << "a drop ends the rename even when nothing moves";
    EXPECT_EQ(saves(), before);
    EXPECT_EQ(hosts(store->looseEntries(space)), (std::vector<std::string> { "a.example", "b.example", "c.example" }));

    // From a, b, c, placing a after b gives b, a, c.
    EXPECT_TRUE(window->moveEntriesAnimated(SidebarDragged::entry(tabs[0]->id()), SidebarDropTarget::afterEntry(tabs[1]->id())));
    EXPECT_EQ(hosts(store->looseEntries(space)), (std::vector<std::string> { "b.example", "a.example", "c.example" }));

    // The shown tab dropped into a collapsed folder opens the folder.
    EXPECT_TRUE(window->performDrop(SidebarDragged::entry(tabs[0]->id()), SidebarDropTarget::intoFolder(folder->id())));
    // A drop into a folder lands at its top, ahead of x, which was there before.
    EXPECT_EQ(hosts(store->entriesInFolder(folder->id())), (std::vector<std::string> { "a.example", "x.example" }));
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(window->selectedEntryID.get(), tabs[0]->id());

    // Gone, of the wrong kind for the target, or a closed window: nothing moves.
    auto gone = tabs[2]->id();
    store->closeEntry(tabs[2], false);
    EXPECT_FALSE(window->performDrop(SidebarDragged::entry(gone), SidebarDropTarget::todayTop(space)));
    EXPECT_FALSE(window->performDrop(SidebarDragged::folder(folder->id()), SidebarDropTarget::beforeSpace(space)));
    // A loose tab cannot take a place between folders, just as the folder above cannot take one
    // between spaces.
    EXPECT_FALSE(window->performDrop(SidebarDragged::entry(tabs[1]->id()), SidebarDropTarget::beforeFolder(folder->id())));
    registry->windowClosed(*window);
    EXPECT_FALSE(window->performDrop(SidebarDragged::entry(tabs[1]->id()), SidebarDropTarget::todayTop(space)));
    EXPECT_EQ(store->looseEntries(space).front(), tabs[1]);
}

TEST_F(WindowArrangingTest, DroppingFoldersAndSpacesReordersThem)
{
    auto window = openWindow();
    auto first = store->createFolder("First", space, false);
    auto second = store->createFolder("Second", space, false);
    // First was created ahead of Second, so going after it is a real move. The same drop repeated
    // below finds it in place and returns false.
    EXPECT_TRUE(window->moveEntriesAnimated(SidebarDragged::folder(first->id()), SidebarDropTarget::afterFolder(second->id())));
    EXPECT_EQ(store->folders(space), (std::vector<std::shared_ptr<SidebarFolder>> { second, first }));
    EXPECT_FALSE(window->performDrop(SidebarDragged::folder(first->id()), SidebarDropTarget::afterFolder(second->id())));

    store->spaces()[0]->setName("One");
    addSpace("Two");
    auto three = addSpace("Three");
    // One, Two, Three becomes Three, One, Two. Repeating the drop is refused because Three already
    // stands before One.
    EXPECT_TRUE(window->performDrop(SidebarDragged::space(three->id()), SidebarDropTarget::beforeSpace(space)));
    EXPECT_EQ(spaceNames(), (std::vector<std::string> { "Three", "One", "Two" }));
    EXPECT_FALSE(window->performDrop(SidebarDragged::space(three->id()), SidebarDropTarget::beforeSpace(space)));
    EXPECT_FALSE(window->performDrop(SidebarDragged::space(Uuid::random()), SidebarDropTarget::afterSpace(space)));
}

// dropLink returns the entry it opened, or nothing when it refuses. The kind of target decides
// whether the window goes along with the new tab.
TEST_F(WindowArrangingTest, ADroppedLinkOpensAtItsPlaceAndIsSelectedUnlessDroppedOnASpace)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto other = addSpace("Other");
    auto window = openWindow();
    window->select(tabs[0]);
    // The command bar and a rename are both open beforehand, so that the drop can be seen to close
    // them. The rename needs no real folder for this.
    window->openCommandBar(CommandBarMode::newTab);
    window->setEditingFolderID(Uuid::random());

    window->dropAnimated(url("https://between.example/"), SidebarDropTarget::afterEntry(tabs[0]->id()));
    EXPECT_FALSE(window->commandBar.get());
    EXPECT_FALSE(window->editingFolderID.get());
    EXPECT_EQ(hosts(store->looseEntries(space)), (std::vector<std::string> { "a.example", "between.example", "b.example" }));
    auto between = window->selectedEntry();
    EXPECT_EQ(hostOf(between), "between.example");
    // The load waits under the new tab's id and is recorded as asked for by the person, since the
    // drop was their own act.
    EXPECT_EQ(pages->pendingLoads().at(between->tabID()).asker, DownloadAsker::person());

    // On a space's symbol: opened at the top of that space, the window stays.
    auto onSymbol = window->dropLink(url("https://symbol.example/"), SidebarDropTarget::space(other->id()));
    ASSERT_TRUE(onSymbol);
    EXPECT_EQ(store->looseEntries(other->id()).front(), onSymbol);
    // Neither the space nor the selection changes, so the link dropped just before is still the
    // selected tab.
    EXPECT_EQ(window->currentSpaceID.get(), space);
    EXPECT_EQ(window->selectedEntry(), between);

    // The top of another space is a place like any other: the window follows.
    auto onTop = window->dropLink(url("https://top.example/"), SidebarDropTarget::todayTop(other->id()));
    ASSERT_TRUE(onTop);
    EXPECT_EQ(window->currentSpaceID.get(), other->id());
    EXPECT_EQ(window->selectedEntry(), onTop);

    // Places for folders, addresses a tab may not open, a closed window: nothing opens.
    auto count = store->allEntries().size();
    EXPECT_FALSE(window->dropLink(url("https://folder.example/"), SidebarDropTarget::beforeFolder(Uuid::random())));
    EXPECT_FALSE(window->dropLink(url("javascript:alert(1)"), SidebarDropTarget::pinnedGrid(0)));
    EXPECT_FALSE(window->dropLink(url("file:///etc/passwd"), SidebarDropTarget::pinnedGrid(0)));
    registry->windowClosed(*window);
    EXPECT_FALSE(window->dropLink(url("https://closed.example/"), SidebarDropTarget::pinnedGrid(0)));
    EXPECT_EQ(store->allEntries().size(), count);
}

// A step of -1 gives the place before the left neighbour and 1 the place after the right one.
// There is no target at either end, for any other step, for a deleted space or in a closed window.
TEST_F(WindowArrangingTest, SpacesMoveOnePlaceWithoutWrappingAround)
{
    auto window = openWindow();
    store->spaces()[0]->setName("One");
    auto one = store->spaces()[0];
    auto two = addSpace("Two");
    auto three = addSpace("Three");

    EXPECT_FALSE(window->neighbourSpaceDropTarget(*one, -1)) << "Move Left is off on the first space";
    EXPECT_FALSE(window->neighbourSpaceDropTarget(*three, 1)) << "Move Right is off on the last space";
    // Two places along from One there is a space, Three, yet the step is refused: only single
    // steps count.
    EXPECT_FALSE(window->neighbourSpaceDropTarget(*one, 2));
    EXPECT_FALSE(window->neighbourSpaceDropTarget(*two, 0));
    EXPECT_EQ(window->neighbourSpaceDropTarget(*two, -1), SidebarDropTarget::beforeSpace(one->id()));
    EXPECT_EQ(window->neighbourSpaceDropTarget(*two, 1), SidebarDropTarget::afterSpace(three->id()));
    // Every target it gives is one the store's rule accepts.
    for (auto& held : store->spaces()) {
        // The outer spaces give one target each and the middle one gives two, so four targets are
        // checked.
        for (int step : { -1, 1 }) {
            if (auto target = window->neighbourSpaceDropTarget(*held, step)) {
                EXPECT_TRUE(store->spaceDropIndex(*target, *held)) << held->name() << " " << step;
            }
        }
    }

    // One, Two, Three becomes One, Three, Two. Two is then last, so the same move again fails.
    EXPECT_TRUE(window->moveToNeighbourSpace(*two, 1));
    EXPECT_EQ(spaceNames(), (std::vector<std::string> { "One", "Three", "Two" }));
    EXPECT_FALSE(window->moveToNeighbourSpace(*two, 1));
    // One steps past Three, its right neighbour by now, and not past Two.
    EXPECT_TRUE(window->moveToNeighbourSpace(*one, 1));
    EXPECT_EQ(spaceNames(), (std::vector<std::string> { "Three", "One", "Two" }));

    // The local pointer keeps the deleted space's object alive, so the window can still be asked
    // about it.
    store->deleteSpace(three);
    EXPECT_FALSE(window->neighbourSpaceDropTarget(*three, 1)) << "a space the store no longer holds";
    registry->windowClosed(*window);
    // One still has Two on its right, so it is the closed window that leaves it without a target.
    EXPECT_FALSE(window->neighbourSpaceDropTarget(*one, 1));
    EXPECT_FALSE(window->moveToNeighbourSpace(*one, 1));
}

TEST_F(WindowArrangingTest, TheLibrarysToggleShowsASectionAndClosesTheOneShown)
{
    auto window = openWindow();
    // Holds one spring response for each change of the library, in order.
    std::vector<double> springs;
    Connection watch = window->library.changed.connect([&] {
        // Read inside the callback, because the animation of interest is the one in force while
        // the change is announced. A change without animation is logged as 0 and would fail the
        // comparison below.
        auto& animation = window->animation();
        springs.push_back(animation ? animation->response : 0);
    });

    window->toggleLibrary(LibrarySection::history);
    EXPECT_EQ(window->library.get(), LibrarySection::history);
    window->toggleLibrary(LibrarySection::downloads);
    EXPECT_EQ(window->library.get(), LibrarySection::downloads) << "another section switches";
    EXPECT_EQ(window->lastLibrarySection.get(), LibrarySection::downloads);
    // Showing a section asks for focus, and so does switching to another: two toggles, two
    // requests.
    EXPECT_EQ(window->libraryFocusRequest.get(), 2);
    window->toggleLibrary(LibrarySection::downloads);
    EXPECT_FALSE(window->library.get());
    // Opening and switching use the quick spring, closing the settle spring. Three values also
    // show that each toggle changed the library exactly once.
    EXPECT_EQ(springs, (std::vector<double> { SharedAnimations::quickSpring.response,
                           SharedAnimations::quickSpring.response, SharedAnimations::settleSpring.response }));

    registry->windowClosed(*window);
    // The library was closed before the window was, so a toggle that still worked would show
    // history here.
    window->toggleLibrary(LibrarySection::history);
    EXPECT_FALSE(window->library.get());
}
