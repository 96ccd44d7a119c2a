#include "StoreFixture.h"
#include "support/TemporaryDirectory.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class LaunchReadTest : public StoreFixture {
protected:
    TemporaryDirectory folder;
    std::filesystem::path storeFile = folder.path() / "default.store";

    std::shared_ptr<ModelContainer> openDisk()
    {
        ModelContainer::OpenError error;
        auto opened = ModelContainer::openOnDisk(storeFile, &error);
        EXPECT_TRUE(opened) << error.description;
        return opened;
    }

    std::shared_ptr<BrowserStore> launch(std::shared_ptr<ModelContainer> disk)
    {
        return BrowserStore::make(disk, defaults, nullptr, environment());
    }
};

} // namespace

TEST_F(LaunchReadTest, AFirstLaunchMakesTheSpacePersonalAndSavesIt)
{
    {
        auto store = launch(openDisk());
        EXPECT_TRUE(store->launchFoundNoSpaces());
        ASSERT_EQ(store->spaces().size(), 1u);
        auto& space = store->spaces()[0];
        EXPECT_EQ(space->name(), "Personal");
        EXPECT_EQ(space->symbol(), "house");
        EXPECT_EQ(space->colorName(), "sunset+rose@80");
        EXPECT_EQ(space->order(), 0);
        EXPECT_EQ(store->modelContext()->saveCount(), 1);
    }
    // The next launch finds it and, with nothing to repair, writes nothing.
    auto store = launch(openDisk());
    EXPECT_FALSE(store->launchFoundNoSpaces());
    EXPECT_EQ(store->spaces().size(), 1u);
    EXPECT_EQ(store->modelContext()->saveCount(), 0);
}

TEST_F(LaunchReadTest, RepairsTheSavedSidebar)
{
    Uuid space = Uuid::random(), goneSpace = Uuid::random(), folder = Uuid::random(), goneFolder = Uuid::random();
    auto shown = makeTab("https://user:secret@shown.example:8443/path?q#frag");
    auto inMissingFolder = makeTab("https://folder.example/");
    auto pinned = makeTab("https://pinned.example/");
    auto orphanOfMissingSpace = makeTab("https://orphan.example/");
    auto archived = makeTab("https://archived.example/");
    archived->setIsArchived(true);
    auto shared = makeTab("https://shared.example/");
    auto oddScheme = makeTab("https://placeholder.example/");
    oddScheme->setURL(url("ftp://files.example/readme"));
    auto unreferenced = makeTab("https://lonely.example/");

    Uuid sharedFirst = Uuid::random(), sharedSecond = Uuid::random(), inFolderEntry = Uuid::random();
    {
        auto context = openDisk()->mainContext();
        context->insert(std::make_shared<Space>(space, "Work", "sky@60", "briefcase", 0, clock));
        context->insert(std::make_shared<SidebarFolder>(folder, space, "Kept", 0, true));
        for (auto& tab : { shown, inMissingFolder, pinned, orphanOfMissingSpace, archived, shared, oddScheme, unreferenced })
            context->insert(tab);
        auto add = [&](Uuid id, const std::shared_ptr<Tab>& tab, bool isPinned, std::optional<Uuid> inSpace,
                       std::optional<Uuid> inFolder, double order) {
            context->insert(std::make_shared<SidebarEntry>(id, tab->id(), isPinned, inSpace, inFolder, order));
        };
        add(Uuid::random(), shown, false, space, std::nullopt, 1);
        add(inFolderEntry, inMissingFolder, false, space, goneFolder, 7);
        add(Uuid::random(), pinned, true, std::nullopt, std::nullopt, 0);
        add(Uuid::random(), orphanOfMissingSpace, false, goneSpace, std::nullopt, 2);
        add(Uuid::random(), archived, false, space, std::nullopt, 3);
        add(sharedFirst, shared, false, space, std::nullopt, 4);
        add(sharedSecond, shared, false, space, folder, 5);
        add(Uuid::random(), oddScheme, false, space, std::nullopt, 6);
        // An entry whose tab was never stored.
        context->insert(std::make_shared<SidebarEntry>(Uuid::random(), Uuid::random(), false, space, std::nullopt, 8));
        ASSERT_TRUE(context->save());
    }

    clock += std::chrono::hours(5);
    {
        auto store = launch(openDisk());
        EXPECT_FALSE(store->launchReadFailed());
        std::vector<Uuid> tabIDs;
        for (auto& entry : store->allEntries())
            tabIDs.push_back(entry->tabID());
        EXPECT_EQ(tabIDs, (std::vector<Uuid> { pinned->id(), shown->id(), shared->id(), oddScheme->id(), inMissingFolder->id() }));
        EXPECT_TRUE(store->entry(sharedFirst));
        EXPECT_FALSE(store->entry(sharedSecond)); // one entry per tab survives

        auto moved = store->entry(inFolderEntry);
        ASSERT_TRUE(moved);
        EXPECT_FALSE(moved->folderID());
        EXPECT_EQ(moved->order(), 7);
        EXPECT_EQ(moved->spaceID(), space);

        EXPECT_EQ(store->tabs().at(shown->id())->url()->string(), "https://shown.example:8443/path?q#frag");
        EXPECT_FALSE(store->tabs().at(oddScheme->id())->url());
        EXPECT_EQ(store->tabs().at(oddScheme->id())->displayTitle(), "Example");
        EXPECT_EQ(store->tabs().size(), 5u);
    }

    auto context = openDisk()->mainContext();
    auto archivedTabs = context->fetchTabs(ModelContext::TabFilter::archivedOnly).items;
    std::set<Uuid> archivedIDs;
    for (auto& tab : archivedTabs) {
        archivedIDs.insert(tab->id());
        if (tab->id() != archived->id()) {
            EXPECT_EQ(tab->lastAccessedAt(), clock) << tab->url()->string();
        }
    }
    EXPECT_EQ(archivedIDs, (std::set<Uuid> { archived->id(), orphanOfMissingSpace->id(), unreferenced->id() }));
    EXPECT_EQ(context->fetchEntries().items.size(), 5u);
}

TEST_F(LaunchReadTest, AFailedTabFetchKeepsTheSidebarAndSavesNothing)
{
    Uuid space = Uuid::random();
    Uuid tabID = Uuid::random();
    auto disk = openDisk();
    {
        auto context = disk->mainContext();
        context->insert(std::make_shared<Space>(space, "Work", "sky@60", "briefcase", 0, clock));
        context->insert(std::make_shared<SidebarEntry>(Uuid::random(), tabID, false, space, std::nullopt, 0));
        ASSERT_TRUE(context->save());
    }
    disk->mainContext()->setFetchFailureForTesting(ModelKind::tab);
    int savesBefore = disk->mainContext()->saveCount();
    auto store = launch(disk);
    EXPECT_TRUE(store->launchReadFailed());
    EXPECT_FALSE(store->launchFoundNoSpaces());
    ASSERT_EQ(store->allEntries().size(), 1u);
    EXPECT_EQ(store->tab(*store->allEntries()[0])->displayTitle(), "New Tab");
    EXPECT_NE(store->tab(*store->allEntries()[0]), store->tab(*store->allEntries()[0]));

    store->openNewTab(url("https://still.example/"), space);
    EXPECT_EQ(store->allEntries().size(), 2u); // the run goes on in memory
    store->scheduleSave();
    EXPECT_FALSE(store->hasScheduledSave());
    EXPECT_FALSE(store->save());
    EXPECT_EQ(disk->mainContext()->saveCount(), savesBefore);
}

TEST_F(LaunchReadTest, AFailedFirstFetchStillGivesOneSpace)
{
    auto disk = openDisk();
    disk->mainContext()->setFetchFailureForTesting(ModelKind::space);
    auto store = launch(disk);
    EXPECT_TRUE(store->launchReadFailed());
    EXPECT_FALSE(store->launchFoundNoSpaces());
    EXPECT_EQ(store->spaces().size(), 1u);
}

TEST_F(StoreFixture, ArchiveIntervalIsReadFromTheDefaultsEachTime)
{
    auto store = makeStore();
    using namespace std::chrono;
    struct Row {
        const char* name;
        std::optional<nlohmann::json> stored;
        std::optional<Duration> expected;
    } rows[] = {
        { "absent", std::nullopt, duration_cast<Duration>(hours(12)) },
        { "half an hour rounds up to one", 0.5, duration_cast<Duration>(hours(1)) },
        { "a week", 168, duration_cast<Duration>(hours(168)) },
        { "zero means never", 0, std::nullopt },
        { "negative means never", -1, std::nullopt },
        { "text is no number", "12", std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stored)
            defaults->set("archiveAfterHours", *row.stored);
        else
            defaults->remove("archiveAfterHours");
        EXPECT_EQ(store->readArchiveAfter(), row.expected);
    }
}
