#include "StoreFixture.h"

#include "store/SpaceTheme.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class MovingTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    Uuid space = store->spaces()[0]->id();

    int saves() { return store->modelContext()->saveCount(); }

    std::shared_ptr<SidebarEntry> open(const char* address) { return store->openNewTab(url(address), space); }

    std::vector<std::string> hostsOf(const std::vector<std::shared_ptr<SidebarEntry>>& entries)
    {
        std::vector<std::string> hosts;
        for (auto& entry : entries) {
            auto tab = store->tab(*entry);
            hosts.push_back(tab->url() ? *tab->url()->host() : "-");
        }
        return hosts;
    }
};

} // namespace

TEST_F(MovingTest, PinningRemembersTheAddressAndLeavingTheGridForgetsIt)
{
    auto entry = open("https://home.example/start");
    auto folder = store->createFolder("Work", space, true);
    entry->setFolderID(folder->id());

    store->moveEntry(entry, SidebarDestination::pinned(0));
    EXPECT_TRUE(entry->isPinned());
    EXPECT_EQ(entry->homeURL(), url("https://home.example/start"));
    EXPECT_FALSE(entry->spaceID());
    EXPECT_FALSE(entry->folderID());

    // Moving within the grid keeps the pinned address, wherever the tab went.
    store->tab(*entry)->setURL(url("https://elsewhere.example/"));
    store->moveEntry(entry, SidebarDestination::pinned(5));
    EXPECT_EQ(entry->homeURL(), url("https://home.example/start"));

    store->moveEntry(entry, SidebarDestination::folder(folder->id(), 0));
    EXPECT_FALSE(entry->isPinned());
    EXPECT_FALSE(entry->homeURL());
    EXPECT_EQ(entry->spaceID(), space);
    EXPECT_EQ(entry->folderID(), folder->id());

    // A tab without an address pins with no pinned address.
    Date made = clock;
    auto blank = store->addTab(std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, made, made, false), space);
    store->moveEntry(blank, SidebarDestination::pinned(0));
    EXPECT_TRUE(blank->isPinned());
    EXPECT_FALSE(blank->homeURL());
    EXPECT_EQ(store->pinnedEntries().front(), blank);
}

TEST_F(MovingTest, MovesTakeKeysBetweenTheNewNeighboursAndSaveOnce)
{
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    auto c = open("https://c.example/");
    // Loose: c, b, a with keys -2, -1, 0. Give the list a first key of 3.
    c->setOrder(3);
    b->setOrder(4);
    a->setOrder(5);
    store->resort();

    int before = saves();
    store->moveEntry(a, SidebarDestination::loose(space, 0));
    EXPECT_EQ(a->order(), 2);
    EXPECT_EQ(hostsOf(store->looseEntries(space)), (std::vector<std::string> { "a.example", "c.example", "b.example" }));
    EXPECT_EQ(saves(), before + 1);

    auto folder = store->createFolder("Empty", space, false);
    store->moveEntry(b, SidebarDestination::folder(folder->id(), 4));
    EXPECT_EQ(b->order(), 0);

    // Between two members of another space's loose list.
    auto other = store->createSpace("Other", store->suggestedTheme(), "book");
    auto x = store->openNewTab(url("https://x.example/"), other->id());
    auto y = store->openNewTab(url("https://y.example/"), other->id());
    store->moveEntry(c, SidebarDestination::loose(other->id(), 1));
    EXPECT_EQ(c->spaceID(), other->id());
    EXPECT_EQ(hostsOf(store->looseEntries(other->id())), (std::vector<std::string> { "y.example", "c.example", "x.example" }));
    EXPECT_EQ(hostsOf(store->looseEntries(space)), (std::vector<std::string> { "a.example" }));
}

TEST_F(MovingTest, EveryChangeOfAnEntrysListTellsTheListsEvenWhenTheOrderStays)
{
    // One entry: whatever list it moves to, the global order stays the same,
    // as it does for Ctrl+D on a tab that keeps its order key.
    auto entry = open("https://a.example/");
    auto folder = store->createFolder("Work", space, true);
    auto other = store->createSpace("Other", store->suggestedTheme(), "book");
    int told = 0;
    auto connection = store->entriesChanged.connect([&] { ++told; });
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> arrived;
    };
    const Case cases[] = {
        { "pinned", [&] { store->moveEntry(entry, SidebarDestination::pinned(0)); }, [&] { return entry->isPinned(); } },
        { "unpinned", [&] { store->moveEntry(entry, SidebarDestination::loose(space, 0)); },
            [&] { return !entry->isPinned() && entry->spaceID() == space; } },
        { "into a folder", [&] { store->moveEntry(entry, SidebarDestination::folder(folder->id(), 0)); },
            [&] { return entry->folderID() == folder->id(); } },
        { "loose by deleting its folder", [&] { store->deleteFolder(folder); }, [&] { return !entry->folderID(); } },
        { "to another space", [&] { store->moveEntry(entry, SidebarDestination::loose(other->id(), 0)); },
            [&] { return entry->spaceID() == other->id(); } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        told = 0;
        row.change();
        ASSERT_TRUE(row.arrived());
        ASSERT_EQ(store->allEntries(), std::vector { entry });
        EXPECT_GE(told, 1);
    }
    connection.disconnect();
}

TEST_F(MovingTest, MovesToSomethingGoneOrOfSomethingGoneChangeNothing)
{
    auto entry = open("https://a.example/");
    store->moveEntry(entry, SidebarDestination::pinned(0));
    auto folder = store->createFolder("Soon gone", space, true);
    store->deleteFolder(folder);
    double order = entry->order();
    int before = saves();

    store->moveEntry(entry, SidebarDestination::folder(folder->id(), 0));
    store->moveEntry(entry, SidebarDestination::loose(Uuid::random(), 0));
    EXPECT_TRUE(entry->isPinned());
    EXPECT_FALSE(entry->spaceID());
    EXPECT_FALSE(entry->folderID());
    EXPECT_EQ(entry->order(), order);

    auto closed = open("https://closed.example/");
    store->closeEntry(closed, false);
    before = saves();
    store->moveEntry(closed, SidebarDestination::loose(space, 0));
    EXPECT_FALSE(store->hasEntry(*closed));
    EXPECT_EQ(saves(), before);
}

TEST_F(MovingTest, DeletingAFolderPutsItsTabsFirstAmongTheLooseOnes)
{
    auto y = open("https://y.example/");
    auto x = open("https://x.example/");
    auto folder = store->createFolder("Trip", space, true);
    for (const char* address : { "https://a.example/", "https://b.example/", "https://c.example/" }) {
        auto entry = open(address);
        store->moveEntry(entry, SidebarDestination::folder(folder->id(), 99));
    }
    std::optional<Uuid> toldFolder;
    windows->onFolderDeleted = [&](const Uuid& id) {
        toldFolder = id;
        EXPECT_TRUE(store->hasFolder(*folder)) << "told before the folder goes";
    };
    int before = saves();

    store->deleteFolder(folder);
    EXPECT_EQ(toldFolder, folder->id());
    EXPECT_EQ(hostsOf(store->looseEntries(space)),
        (std::vector<std::string> { "a.example", "b.example", "c.example", "x.example", "y.example" }));
    EXPECT_FALSE(store->hasFolder(*folder));
    EXPECT_TRUE(store->folders(space).empty());
    EXPECT_EQ(store->allEntries().size(), 5u);
    EXPECT_EQ(saves(), before + 1);
    auto stored = store->modelContext()->fetchFolders();
    EXPECT_TRUE(stored.items.empty());
}

TEST_F(MovingTest, FoldersAreCreatedRenamedAndMovedInTheirSpace)
{
    auto first = store->createFolder("First", space, true);
    auto top = store->createFolder("Top", space, true);
    auto end = store->createFolder("  New Folder  ", space, false);
    EXPECT_EQ(end->name(), "  New Folder  ") << "created names are kept as given";
    EXPECT_TRUE(end->isExpanded());
    EXPECT_EQ(store->folders(space), (std::vector<std::shared_ptr<SidebarFolder>> { top, first, end }));

    int before = saves();
    store->renameFolder(first, "   ");
    store->renameFolder(first, "First");
    store->renameFolder(first, " First\n");
    EXPECT_EQ(saves(), before);
    store->renameFolder(first, "  Trips \n");
    EXPECT_EQ(first->name(), "Trips");
    EXPECT_EQ(saves(), before + 1);

    // The same id in another object is not the held folder.
    auto lookalike = std::make_shared<SidebarFolder>(first->id(), space, "Trips", 0, true);
    EXPECT_FALSE(store->hasFolder(*lookalike));
    store->renameFolder(lookalike, "Changed");
    EXPECT_EQ(first->name(), "Trips");

    store->moveFolder(end, -5);
    EXPECT_EQ(store->folders(space).front(), end);
    store->moveFolder(end, 99);
    EXPECT_EQ(store->folders(space).back(), end);
}
