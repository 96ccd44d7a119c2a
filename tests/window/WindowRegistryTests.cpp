// The window registry: making and closing windows, the store's window
// callbacks, and the record of open windows.
#include "WindowFixture.h"

#include "store/AppearancePreferences.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class WindowRegistryTest : public WindowFixture {
protected:
    std::vector<WindowState::SetupMode> begun;
    std::vector<WindowState::SetupEnding> ended;

    // Call this before opening windows: it replaces the registry, and windows made earlier would
    // belong to the old one.
    void offerSetup()
    {
        auto environment = registryEnvironment();
        environment.windows.makeSetupFlow = [this](const WindowState::SetupRequest& request) {
            begun.push_back(request.mode);
            // The returned pointer shares ownership of this int and takes its address, so each
            // flow is non-null and distinct for as long as it is held. No SetupFlow lives there,
            // so it must never be dereferenced.
            auto owner = std::make_shared<int>(0);
            // Only the flow's identity is used here.
            return std::shared_ptr<SetupFlow>(owner, reinterpret_cast<SetupFlow*>(owner.get()));
        };
        environment.windows.endSetupFlow = [this](auto&, WindowState::SetupEnding ending) { ended.push_back(ending); };
        registry = WindowRegistry::make(store, pages, defaults, true, nullptr, environment);
    }
};

} // namespace

TEST_F(WindowRegistryTest, ClosingTheLastWindowPutsTheStoreToSleepAndANewWindowWakesIt)
{
    // Without this the fixture would put the store back to sleep whenever a window wakes it, and
    // the checks below would fail.
    keepAsleep.disconnect();
    auto first = registry->makeWindow(std::nullopt);
    EXPECT_FALSE(store->isHibernating());
    auto second = openWindow();
    registry->windowBecameKey(*second);
    EXPECT_EQ(registry->linkTargetWindow(), second);
    registry->windowClosed(*second);
    EXPECT_EQ(registry->linkTargetWindow(), first) << "the key window closed: the last one listed";
    // The test still holds the closed window, so a late notice about it is possible. The registry
    // must ignore it, or links could be sent to a window that is gone.
    registry->windowBecameKey(*second);
    EXPECT_EQ(registry->lastKeyWindow(), nullptr) << "a closed window never becomes key";
    registry->windowClosed(*second); // a second close changes nothing

    // Only the last close puts the store to sleep; the first window kept it awake until now.
    registry->windowClosed(*first);
    EXPECT_TRUE(store->isHibernating());
    EXPECT_TRUE(registry->windows().empty());
    registry->makeWindow(std::nullopt);
    EXPECT_FALSE(store->isHibernating());
}

TEST_F(WindowRegistryTest, TheStoreAsksTheRegistryAboutWindows)
{
    auto other = addSpace("Other");
    auto tabs = looseTabs(other->id(), { "a.example", "b.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    EXPECT_EQ(store->shownEntryIDs(), std::set<Uuid> { tabs[0]->id() });
    EXPECT_EQ(pages->spaceOfWindowShowing(tabs[0]->id()), other->id());
    EXPECT_EQ(pages->windowIDShowing(tabs[0]->id()), window->id());
    EXPECT_EQ(pages->windowIDShowing(tabs[1]->id()), std::nullopt);
    EXPECT_EQ(pages->lastUsedSpaceID(), other->id());

    // The window itself is still alive and still has its selection, so the empty answers below
    // come from the registry's absence. The callbacks must therefore not keep the registry alive.
    registry.reset();
    EXPECT_TRUE(store->shownEntryIDs().empty()) << "a registry that is gone answers nothing";
    EXPECT_EQ(pages->windowIDShowing(tabs[0]->id()), std::nullopt);
}

TEST_F(WindowRegistryTest, RemovedEntriesMoveTheWindowsThatShowThem)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example", "d.example" });
    auto first = openWindow();
    auto second = openWindow();
    first->select(tabs[1]);
    second->select(tabs[3]);
    // Shows the third tab as opened from the second, which is what sets cameFrom.
    first->showOpenedEntry(tabs[2]);
    ASSERT_TRUE(first->cameFrom);

    // Removing the entry a window came from only forgets the way back.
    store->closeEntry(tabs[1], false);
    EXPECT_FALSE(first->cameFrom);
    EXPECT_EQ(selectedHost(*first), "c.example");

    // Removing what windows show: each picks a free entry of its space.
    store->closeEntries({ tabs[2], tabs[3] });
    EXPECT_EQ(selectedHost(*first), "a.example");
    EXPECT_EQ(selectedHost(*second), "none") << "the only one left is the first window's";
}

TEST_F(WindowRegistryTest, DeletingTheShownSpaceMovesTheWindowToItsSuccessor)
{
    auto second = addSpace("Second");
    auto third = addSpace("Third");
    auto kept = looseTabs(second->id(), { "kept.example" });
    looseTabs(third->id(), { "gone.example" });
    auto pinned = pinnedTab("pinned.example");
    auto window = openWindow(third->id());
    auto pinnedWindow = openWindow(third->id());
    pinnedWindow->select(pinned);
    // Set to a known value beforehand, so that a write made by the repair would show up. Moving a
    // window off a deleted space must leave the stored choice alone.
    defaults->set("mac.lastSpaceID", space.string());

    // The deleted space is the last of three, and its windows move to the one before it. The
    // window without a selection picks up that space's tab, while the pinned one keeps its entry.
    store->deleteSpace(third);
    EXPECT_EQ(window->currentSpaceID.get(), second->id());
    EXPECT_EQ(selectedHost(*window), "kept.example");
    EXPECT_EQ(pinnedWindow->currentSpaceID.get(), second->id());
    EXPECT_EQ(pinnedWindow->selectedEntryID.get(), pinned->id()) << "a pinned selection stays";
    EXPECT_EQ(defaults->stringForKey("mac.lastSpaceID"), space.string()) << "the repair is not the person's choice";
    EXPECT_FALSE(WindowState::rememberedEntryIDs(*defaults).empty());
    EXPECT_FALSE(defaults->dictionaryForKey("mac.lastSelection")->contains(third->id().string()))
        << "remembered selections of deleted spaces are pruned";
}

TEST_F(WindowRegistryTest, AFolderDeletedWhileRenamedEndsTheRenameInThatWindowOnly)
{
    auto folder = store->createFolder("Folder", space, true);
    auto otherFolder = store->createFolder("Other", space, true);
    auto renaming = openWindow();
    auto elsewhere = openWindow();
    renaming->setEditingFolderID(folder->id());
    elsewhere->setEditingFolderID(otherFolder->id());
    // Both windows have a rename open, on different folders, so clearing every rename without
    // comparing IDs would fail here.
    store->deleteFolder(folder);
    EXPECT_FALSE(renaming->editingFolderID.get());
    EXPECT_EQ(elsewhere->editingFolderID.get(), otherFolder->id());
}

TEST_F(WindowRegistryTest, ATabClosedByItsPageCannotBeReopened)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto window = openWindow();
    window->select(tabs[1]);
    // The middle tab closes and the window moves to the one below it, not the one above. The entry
    // leaves no trace in the recently closed list.
    registry->closeForItsPage(tabs[1]);
    EXPECT_EQ(selectedHost(*window), "c.example");
    registry->closeForItsPage(tabs[0]); // shown by no window: the store closes it
    EXPECT_FALSE(store->hasEntry(*tabs[0]));
    EXPECT_TRUE(store->recentlyClosed().empty());
}

TEST_F(WindowRegistryTest, APageOpenedInTheForegroundIsShownAsOpenedFromItsOpener)
{
    auto tabs = looseTabs(space, { "opener.example", "opened.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    // The window is found through the opener it shows, and the opener becomes the way back.
    registry->openInForeground(tabs[1], tabs[0]);
    EXPECT_EQ(window->selectedEntryID.get(), tabs[1]->id());
    ASSERT_TRUE(window->cameFrom);
    EXPECT_EQ(window->cameFrom->previous, tabs[0]->id());
}

TEST_F(WindowRegistryTest, TheFirstWindowOffersSetupAndANewWindowInterruptsIt)
{
    // Set before offerSetup replaces the registry; the old and the new one are built on the same
    // defaults.
    registry->appearance()->setSetupPending(true);
    offerSetup();
    auto first = openWindow();
    EXPECT_TRUE(first->setup.get());
    EXPECT_FALSE(first->commandBar.get()) << "the setup closes the new-tab bar";

    // Opening a second window ends the running setup as interrupted. The new window gets no setup
    // of its own, because the offer was used up by the first.
    auto second = openWindow();
    EXPECT_FALSE(first->setup.get());
    EXPECT_FALSE(first->commandBar.get()) << "an interruption opens nothing";
    EXPECT_FALSE(second->setup.get()) << "only the first window of a run";
    EXPECT_EQ(ended, std::vector { WindowState::SetupEnding::interrupted });

    // This flag asks for setup once more, whatever window comes next. The third window uses it up
    // and starts in the mode again, not firstRun.
    registry->owesSetupAgain = true;
    auto third = openWindow();
    EXPECT_TRUE(third->setup.get());
    EXPECT_FALSE(registry->owesSetupAgain);
    EXPECT_EQ(begun, (std::vector { WindowState::SetupMode::firstRun, WindowState::SetupMode::again }));
}

TEST_F(WindowRegistryTest, AWindowMadeWhileLinksWaitShowsThemInsteadOfItsRestoredEntry)
{
    auto tabs = looseTabs(space, { "restored.example" });
    // No window is open yet, so the link has nowhere to go and waits in the registry.
    registry->openExternalLinks({ url("https://link.example/") });
    ASSERT_EQ(registry->pendingLinks().size(), 1u);
    // The scene names an entry to restore, but the waiting link wins and the queue is emptied. As
    // the restored entry was never selected, there is no way back to it.
    auto window = openScene(WindowState::SceneSelection { space, tabs[0]->id() });
    EXPECT_TRUE(registry->pendingLinks().empty());
    EXPECT_EQ(selectedHost(*window), "link.example");
    EXPECT_FALSE(window->cameFrom) << "nothing was selected before the links";
}

TEST_F(WindowRegistryTest, OpenWindowsAreRecordedAndRestoredFromTheRecord)
{
    auto other = addSpace("Other");
    auto tabs = looseTabs(space, { "a.example", "moved.example" });
    auto first = openWindow();
    auto second = openWindow(other->id());
    first->select(tabs[1]);
    // This and the other changes are gathered into one write on the next turn, which here happens
    // only when the scheduler is run.
    registry->windowResized(*first, 1200, 800);
    second->fullScreenDidChange(true, false);
    EXPECT_TRUE(records->read().empty()) << "written once, at the end of the turn";
    scheduler.runPending();
    auto stored = records->read();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], (WindowRecords::Record { space, tabs[1]->id(), WindowRecords::Size { 1200, 800 }, false }));
    // The second window was never resized and shows no entry, so both are stored as absent rather
    // than as zero or an empty ID.
    EXPECT_EQ(stored[1], (WindowRecords::Record { other->id(), std::nullopt, std::nullopt, true }));

    // Quitting records the windows as they are; closing them afterwards
    // keeps them on the record.
    registry->prepareForTermination();
    // Normally a closed window leaves the record. After the preparation for quitting the record is
    // frozen, so both windows are still there for the next run.
    registry->windowClosed(*first);
    registry->windowClosed(*second);
    EXPECT_EQ(records->read().size(), 2u);

    // The next run: the recorded entry moved to another space meanwhile, so
    // the restored window opens its recorded space with a new-tab bar.
    store->moveEntry(tabs[1], SidebarDestination::loose(other->id(), 0));
    // A new registry on the same records plays the part of the next run and offers what the last
    // one left behind.
    registry = makeRegistry();
    ASSERT_EQ(registry->restorableWindows().size(), 2u);
    auto record = registry->restorableWindows()[0];
    auto restored = openScene(WindowState::SceneSelection { record.spaceID, record.entryID });
    EXPECT_EQ(restored->currentSpaceID.get(), space);
    EXPECT_FALSE(restored->selectedEntryID.get());
    EXPECT_EQ(restored->commandBar.get(), CommandBarMode::newTab);
    // The first write of this run replaces the old record. One of the two recorded windows was
    // reopened, so one record remains.
    scheduler.runPending();
    EXPECT_EQ(records->read().size(), 1u) << "the record follows the windows of this run";
}

TEST(WindowRecordsTest, DamagedRecordsAreSkippedOneByOne)
{
    auto suite = UserDefaults::inMemory(std::string(WindowRecords::suiteName) + ".damaged");
    Uuid space = Uuid::random();
    // Five items go in and three come out: the one with a bad space ID and the one that is no
    // object are dropped. The first, fourth and fifth items thus become read[0], read[1] and
    // read[2].
    suite->set("windows", nlohmann::json::array({
        { { "spaceID", space.string() }, { "width", 800 }, { "height", 600 } },
        { { "spaceID", "nonsense" } },
        "not an object",
        { { "spaceID", space.string() }, { "entryID", 5 }, { "width", -1 }, { "height", 600 }, { "fullScreen", "yes" } },
        { { "spaceID", space.string() }, { "width", 99999 }, { "height", 600 } },
    }));
    WindowRecords records(suite);
    auto read = records.read();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].size, (WindowRecords::Size { 800, 600 }));
    // A valid space ID is enough to keep a record. The numeric entry ID, the negative width and
    // the text for fullScreen each fall back to their default without affecting the rest.
    EXPECT_EQ(read[1], (WindowRecords::Record { space, std::nullopt, std::nullopt, false }));
    // One bad side drops the whole size, though the height of 600 is fine; the record itself
    // stays.
    EXPECT_FALSE(read[2].size) << "larger than any screen";

    // When the stored value isn't a list at all, reading gives no records instead of failing.
    suite->set("windows", "not a list");
    EXPECT_TRUE(records.read().empty());
}
