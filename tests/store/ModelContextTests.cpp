/*
 * Covers what a ModelContext writes, what it holds back and what its fetches return. Some tests
 * use the fixture's in-memory container, while those about stored data open one file several times
 * to play successive launches. Changes gather in the context until save writes them, fetches merge
 * them with the stored rows, and a StoreSnapshot reads the same file through a connection of its
 * own and so sees saved rows alone.
 */
#include "StoreFixture.h"
#include "store/StoreSnapshot.h"
#include "support/TemporaryDirectory.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class ModelContextTest : public StoreFixture {
protected:
    TemporaryDirectory folder;
    std::filesystem::path storeFile = folder.path() / "default.store";

    // Opens a new container on the same file at each call, so objects fetched through it come from
    // the database and not from an earlier container.
    std::shared_ptr<ModelContainer> openStore()
    {
        ModelContainer::OpenError error;
        auto opened = ModelContainer::openOnDisk(storeFile, &error);
        // ASSERT_TRUE returns without a value and would not compile in a function that returns
        // one, so a failed open is recorded with EXPECT_TRUE.
        EXPECT_TRUE(opened) << error.description;
        return opened;
    }
};

} // namespace

TEST_F(ModelContextTest, SaveWritesOnlyTheRowsThatChanged)
{
    auto context = container->mainContext();
    std::vector<std::shared_ptr<Tab>> tabs { makeTab(), makeTab(), makeTab() };
    for (auto& tab : tabs)
        context->insert(tab);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(context->rowsWrittenBySave(), 3u);

    // Two edits to one tab before a save still make one written row, because the context counts
    // changed objects and not assignments.
    tabs[1]->setTitle("Changed");
    tabs[1]->setTitle("Changed again");
    ASSERT_TRUE(context->save());
    EXPECT_EQ(context->rowsWrittenBySave(), 1u);

    int saves = context->saveCount();
    tabs[2]->setTitle(tabs[2]->title()); // an equal value is no change
    EXPECT_FALSE(context->hasChanges());
    // A save with nothing to write succeeds, but it leaves saveCount alone. A caller cannot tell
    // from the true result that something was written.
    EXPECT_TRUE(context->save());
    EXPECT_EQ(context->saveCount(), saves);
}

TEST_F(ModelContextTest, APrivateTabAndItsEntryNeverReachTheDatabase)
{
    auto spaceID = Uuid::random();
    {
        auto disk = openStore();
        auto context = disk->mainContext();
        auto open = makeTab("https://open.example/");
        auto hidden = makeTab("https://private.example/", true);
        // The interaction state here and the title change after the first save are two more ways
        // in which a private tab could reach the file.
        hidden->setInteractionState(Bytes { 1, 2, 3 });
        context->insert(open);
        context->insert(hidden);
        context->insert(std::make_shared<SidebarEntry>(Uuid::random(), open->id(), false, spaceID, std::nullopt, 0));
        context->insert(std::make_shared<SidebarEntry>(Uuid::random(), hidden->id(), false, spaceID, std::nullopt, 1));
        ASSERT_TRUE(context->save());
        hidden->setTitle("Still private");
        // The only pending change belongs to a private tab, and the save still reports success.
        ASSERT_TRUE(context->save());
    }
    auto reopened = openStore()->mainContext();
    auto tabs = reopened->fetchTabs();
    ASSERT_EQ(tabs.items.size(), 1u);
    EXPECT_EQ(tabs.items[0]->url()->string(), "https://open.example/");
    // Two entries were inserted and one comes back: the entry that points at the private tab is
    // held back together with the tab, so no entry is left without its tab.
    EXPECT_EQ(reopened->fetchEntries().items.size(), 1u);
}

TEST_F(ModelContextTest, InteractionStateIsReadOnlyWhenAskedFor)
{
    auto tab = makeTab();
    {
        auto context = openStore()->mainContext();
        context->insert(tab);
        // The state is set after the insertion, so the save has to pick it up from an object the
        // context already holds.
        tab->setInteractionState(Bytes { 9, 8, 7 });
        ASSERT_TRUE(context->save());
    }
    {
        auto context = openStore()->mainContext();
        auto fetched = context->fetchTabs().items.at(0);
        // A fetch leaves the state unloaded, and the getter on the next line reads it from the
        // store on demand. The order of these two checks matters, since the getter would load it.
        EXPECT_FALSE(fetched->interactionStateIsLoaded());
        EXPECT_EQ(fetched->interactionState(), (Bytes { 9, 8, 7 }));
        // Clearing a state that was never read still clears the stored one.
        fetched->markInteractionStateUnloaded();
        // Unloaded must not be mistaken for empty. If setting nothing counted as no change here,
        // the stored bytes 9, 8, 7 would survive the save.
        fetched->setInteractionState(std::nullopt);
        ASSERT_TRUE(context->save());
    }
    auto context = openStore()->mainContext();
    EXPECT_FALSE(context->fetchTabs().items.at(0)->interactionState());
}

TEST_F(ModelContextTest, VisitIdsAreNeverReusedAcrossLaunches)
{
    // Declared outside the block so that the id outlives the first launch.
    int64_t deletedID = 0;
    {
        auto context = openStore()->mainContext();
        auto first = std::make_shared<HistoryEntry>(url("https://a.example/"), "A", clock);
        auto second = std::make_shared<HistoryEntry>(url("https://b.example/"), "B", clock);
        context->insert(first);
        context->insert(second);
        ASSERT_TRUE(context->save());
        deletedID = second->persistentID();
        EXPECT_GT(deletedID, first->persistentID());
        // The visit with the highest id is removed on purpose. A plain SQLite rowid is one more
        // than the largest still in the table, so it would give this id out again.
        context->remove(second);
        ASSERT_TRUE(context->save());
    }
    auto context = openStore()->mainContext();
    auto third = std::make_shared<HistoryEntry>(url("https://c.example/"), "C", clock);
    context->insert(third);
    // No save has run yet, so the insertion itself must have assigned the id.
    EXPECT_GT(third->persistentID(), deletedID);
}

TEST_F(ModelContextTest, FetchesSeeUnsavedInsertionsAndDeletions)
{
    auto context = container->mainContext();
    auto stored = std::make_shared<Space>(Uuid::random(), "Stored", "sunset@80", "house", 1, clock);
    context->insert(stored);
    ASSERT_TRUE(context->save());

    // Its order of 0 puts it before the stored space with order 1, although it is inserted later
    // and has not been saved.
    auto fresh = std::make_shared<Space>(Uuid::random(), "Fresh", "sunset@80", "house", 0, clock);
    context->insert(fresh);
    auto spaces = context->fetchSpaces().items;
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(spaces[0], fresh); // sorted by order, and the very same objects
    EXPECT_EQ(spaces[1], stored);

    context->remove(stored);
    // The removal is not saved either, so the row is still in the database and the fetch has to
    // leave it out.
    EXPECT_EQ(context->fetchSpaces().items, std::vector<std::shared_ptr<Space>> { fresh });
}

TEST_F(ModelContextTest, AFailedSaveKeepsTheChangesForTheNextOne)
{
    auto context = container->mainContext();
    auto tab = makeTab();
    context->insert(tab);
    context->setSaveFailureForTesting(true);
    EXPECT_FALSE(context->save());
    EXPECT_TRUE(context->hasChanges());
    context->setSaveFailureForTesting(false);
    EXPECT_TRUE(context->save());
    // The one row is the tab from the failed attempt, which stayed pending without being inserted
    // again.
    EXPECT_EQ(context->rowsWrittenBySave(), 1u);
}

TEST_F(ModelContextTest, ASecondBookmarkOfOneAddressReplacesTheFirstWithoutFailingTheSave)
{
    auto context = container->mainContext();
    context->insert(std::make_shared<Bookmark>(url("https://same.example/"), "First", clock));
    ASSERT_TRUE(context->save());
    // This is a separate object with the same address. Saving it has to take the place of the
    // stored row instead of failing on a duplicate.
    context->insert(std::make_shared<Bookmark>(url("https://same.example/"), "Second", clock));
    EXPECT_TRUE(context->save());
    auto bookmarks = context->fetchBookmarks().items;
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks[0]->title(), "Second");
}


TEST_F(ModelContextTest, ASecondConnectionReadsTheSavedVisitsAndBookmarksBesideTheContext)
{
    auto disk = openStore();
    auto context = disk->mainContext();
    ASSERT_TRUE(context->storeFile());
    EXPECT_FALSE(container->mainContext()->storeFile()) << "a store in memory has no file to open again";
    // The ages are deliberately out of order, so the sorted result below cannot come from the
    // order of insertion.
    for (int minutes : { 30, 10, 20 }) {
        context->insert(std::make_shared<HistoryEntry>(
            url(("https://m" + std::to_string(minutes) + ".example/").c_str()), "Visit", clock - std::chrono::minutes(minutes)));
    }
    auto bookmark = std::make_shared<Bookmark>(url("https://saved.example/"), "Saved", clock);
    context->insert(bookmark);
    ASSERT_TRUE(context->save());
    // Unsaved: the file does not have it yet, and the context says so.
    auto pending = std::make_shared<HistoryEntry>(url("https://pending.example/"), "Pending", clock);
    // This would be the newest visit of the four, so it would head the list below if the snapshot
    // could see unsaved objects.
    context->insert(pending);
    bookmark->setTitle("Renamed");
    EXPECT_EQ(context->unsavedObjects(ModelKind::historyEntry), (std::vector<std::shared_ptr<ModelObject>> { pending }));
    EXPECT_EQ(context->unsavedObjects(ModelKind::bookmark), (std::vector<std::shared_ptr<ModelObject>> { bookmark }));

    // The options ask for at most two visits, and for bookmarks as well. Visits come newest first,
    // so the ones 10 and 20 minutes old are returned and the one 30 minutes old is cut.
    auto read = StoreSnapshot::read(*context->storeFile(), { 2, true });
    ASSERT_TRUE(read);
    std::vector<std::string> visits;
    for (auto& visit : read->visits)
        visits.push_back(visit.url);
    EXPECT_EQ(visits, (std::vector<std::string> { "https://m10.example/", "https://m20.example/" }));
    ASSERT_EQ(read->bookmarks.size(), 1u);
    // The rename is still unsaved, so the file gives the old title. The equal persistentID ties
    // the row to the live object that carries the new one.
    EXPECT_EQ(read->bookmarks[0].title, "Saved");
    EXPECT_EQ(read->bookmarks[0].persistentID, bookmark->persistentID());
    EXPECT_EQ(read->bookmarks[0].createdAt, clock);

    auto visitsOnly = StoreSnapshot::read(*context->storeFile(), { 10, false });
    ASSERT_TRUE(visitsOnly);
    // The limit of 10 is above the three saved visits, so all three come back. Bookmarks that were
    // not asked for are an empty list and not a failure.
    EXPECT_EQ(visitsOnly->visits.size(), 3u);
    EXPECT_TRUE(visitsOnly->bookmarks.empty());
    // A file that does not exist gives no result at all, which a caller can tell apart from an
    // empty store.
    EXPECT_FALSE(StoreSnapshot::read((folder.path() / "missing.store").string(), { 10, true }));
}
