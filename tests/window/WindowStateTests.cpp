// A window's fields, their change rules, restoring a window and closing it.
#include "WindowFixture.h"

#include "store/AppearancePreferences.h"

#include <cmath>
#include <limits>

using namespace tavro;
using namespace tavro::testing;
using nlohmann::json;

namespace {

class WindowStateTest : public WindowFixture { };

// A stand-in for a running setup flow: only its identity is ever used.
std::shared_ptr<SetupFlow> someSetupFlow()
{
    // The aliasing constructor shares ownership of the int but hands out its address typed as a
    // SetupFlow. The pointer is non-null and distinct among live flows, which is enough for checks
    // on whether a flow is set. Dereferencing it would be undefined behaviour.
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<SetupFlow>(owner, reinterpret_cast<SetupFlow*>(owner.get()));
}

} // namespace

TEST_F(WindowStateTest, StoredSidebarSettingsOfTheWrongKindReadAsAbsent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // An empty optional leaves its key unset, which differs from storing a value of the wrong
    // kind. Usable widths are clamped to 200 through 380, so 150 becomes 200 and 500.5 becomes
    // 380, while an unusable one falls back to 244. Hidden counts only as a real Boolean: both
    // "YES" and 1 read as false.
    struct Row {
        const char* name;
        std::optional<json> hidden;
        std::optional<json> width;
        bool expectedHidden;
        double expectedWidth;
    } rows[] = {
        { "absent", std::nullopt, std::nullopt, false, 244 },
        { "in range", true, 300, true, 300 },
        { "too narrow", false, 150, false, 200 },
        { "too wide", std::nullopt, 500.5, false, 380 },
        { "width as text", "YES", "300", false, 244 },
        { "width as Boolean", 1, true, false, 244 },
        { "width not a number", std::nullopt, nan, false, 244 },
        { "width infinite", std::nullopt, infinity, false, 244 },
        { "width minus infinity", std::nullopt, -infinity, false, 244 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one set of defaults, so a value left by the previous row would otherwise
        // be read by a row that expects the key to be absent.
        defaults->remove("mac.sidebarHidden");
        defaults->remove("mac.sidebarWidth");
        if (row.hidden)
            defaults->set("mac.sidebarHidden", *row.hidden);
        if (row.width)
            defaults->set("mac.sidebarWidth", *row.width);
        // The settings are read while the window is being restored, so they must be in place
        // before this call.
        auto window = restoreWindow(std::nullopt);
        EXPECT_EQ(window->isSidebarHidden.get(), row.expectedHidden);
        EXPECT_EQ(window->sidebarWidth.get(), row.expectedWidth);
    }
}

TEST_F(WindowStateTest, RememberedSelectionsCountOnlyWhenEveryValueIsText)
{
    auto other = addSpace("Other");
    auto tabs = looseTabs(other->id(), { "a.example" });
    // The first count is the spaces the window remembers a selection for, the second the distinct
    // entry ids read straight from the defaults. In the first row two spaces name the same tab,
    // giving 2 and 1. In the second only the pair keyed by the first space has two ids, giving 1,
    // yet its random id and the tab id under the bad key are both spared, giving 2. The random id
    // shows that an entry need not exist to be remembered.
    struct Row {
        const char* name;
        json lastSelection;
        size_t expectedSpaces;
        size_t expectedSpared;
    } rows[] = {
        { "two good pairs", { { space.string(), tabs[0]->id().string() }, { other->id().string(), tabs[0]->id().string() } }, 2, 1 },
        // The archive spares every value that is an id, whatever its key.
        { "a pair that is not two ids is skipped", { { "not-an-id", tabs[0]->id().string() }, { other->id().string(), "x" }, { space.string(), Uuid::random().string() } }, 1, 2 },
        { "one number spoils the map", { { space.string(), tabs[0]->id().string() }, { other->id().string(), 7 } }, 0, 0 },
        { "not a map", json::array({ "a" }), 0, 0 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        defaults->set("mac.lastSelection", row.lastSelection);
        auto window = restoreWindow(std::nullopt);
        EXPECT_EQ(window->selectionBySpace().size(), row.expectedSpaces);
        EXPECT_EQ(WindowState::rememberedEntryIDs(*defaults).size(), row.expectedSpared);
    }
}

TEST_F(WindowStateTest, AWidthThatIsNotFiniteNeverLoopsAndCountsAsTheDefault)
{
    auto window = openWindow();
    int notifications = 0;
    // Connected before the first change, so each value that observers are told about is counted.
    window->sidebarWidth.changed.connect([&] { ++notifications; });
    window->setSidebarWidth(300);
    // NaN compares unequal even to itself, so a rule that assigned again until the value stopped
    // changing would not end. The result is 244 with one notification, and infinity then adds none
    // because the width is 244 already.
    window->setSidebarWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(window->sidebarWidth.get(), 244);
    window->setSidebarWidth(std::numeric_limits<double>::infinity());
    EXPECT_EQ(window->sidebarWidth.get(), 244);
    // A finite width out of range is announced twice: first as 1000, then as the clamped 380.
    window->setSidebarWidth(1000);
    EXPECT_EQ(window->sidebarWidth.get(), 380);
    EXPECT_EQ(notifications, 4) << "300, 244, 1000 then 380";

    // The width is 380 at this point, so 244 shows that a bad argument brings back the default
    // instead of keeping the current width. The next call does the same with the second argument
    // not finite.
    window->resizeSidebar(std::numeric_limits<double>::quiet_NaN(), 10, 0);
    EXPECT_EQ(window->sidebarWidth.get(), 244);
    window->resizeSidebar(300, std::numeric_limits<double>::infinity(), 0);
    EXPECT_EQ(window->sidebarWidth.get(), 244);
    // Ending the drag must leave a finite number in the defaults, since the next window reads its
    // width from there.
    window->endSidebarResize();
    EXPECT_EQ(defaults->doubleForKey("mac.sidebarWidth"), 244);
}

TEST_F(WindowStateTest, TheSpaceComesFromTheSceneElseTheLastSpaceElseTheFirst)
{
    auto second = addSpace("Second");
    auto third = addSpace("Third");
    // The scene and the last space name different spaces, so the next line shows which one wins.
    // The line after it still finds Third, so restoring a window in Second did not overwrite the
    // stored last space.
    defaults->set("mac.lastSpaceID", third->id().string());
    EXPECT_EQ(restoreWindow(WindowState::SceneSelection { second->id(), std::nullopt })->currentSpaceID.get(), second->id());
    EXPECT_EQ(restoreWindow(std::nullopt)->currentSpaceID.get(), third->id());

    // A scene whose space is gone opens the first space, not the last one.
    EXPECT_EQ(restoreWindow(WindowState::SceneSelection { Uuid::random(), std::nullopt })->currentSpaceID.get(), space);
    // Text that is no id and an id that matches no space are separate failures; both fall back to
    // the first space.
    defaults->set("mac.lastSpaceID", "not an id");
    EXPECT_EQ(restoreWindow(std::nullopt)->currentSpaceID.get(), space);
    defaults->set("mac.lastSpaceID", Uuid::random().string());
    EXPECT_EQ(restoreWindow(std::nullopt)->currentSpaceID.get(), space);
}

TEST_F(WindowStateTest, ARestoredEntryMustStillLieInTheScenesSpaceAndBeFree)
{
    auto other = addSpace("Other");
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto pinned = pinnedTab("pinned.example");

    auto restored = restoreWindow(WindowState::SceneSelection { space, tabs[0]->id() });
    EXPECT_EQ(restored->selectedEntryID.get(), tabs[0]->id());
    EXPECT_FALSE(restored->commandBar.get());
    // Restoring a selection asks for page focus exactly once.
    EXPECT_EQ(restored->pageFocusRequest.get(), 1);

    // Moved to another space since the window was recorded: the command bar
    // stands in for a new tab, and the space stays the recorded one.
    store->moveEntry(tabs[1], SidebarDestination::loose(other->id(), 0));
    auto moved = restoreWindow(WindowState::SceneSelection { space, tabs[1]->id() });
    EXPECT_FALSE(moved->selectedEntryID.get());
    EXPECT_EQ(moved->commandBar.get(), CommandBarMode::newTab);
    EXPECT_EQ(moved->currentSpaceID.get(), space);

    // A pinned entry belongs to no space and is restored in any.
    auto pinnedWindow = restoreWindow(WindowState::SceneSelection { other->id(), pinned->id() });
    EXPECT_EQ(pinnedWindow->selectedEntryID.get(), pinned->id());
    EXPECT_EQ(pinnedWindow->currentSpaceID.get(), other->id());

    // Shown by a window already listed: not restored.
    auto listed = openWindow();
    // The entry lies in the scene's space, as it did in the first restore above, so being shown
    // elsewhere is the only reason left to refuse it. The listed window keeps its selection.
    listed->select(tabs[0]);
    auto second = restoreWindow(WindowState::SceneSelection { space, tabs[0]->id() });
    EXPECT_FALSE(second->selectedEntryID.get());
    EXPECT_EQ(listed->selectedEntryID.get(), tabs[0]->id());
}

TEST_F(WindowStateTest, WithLinksWaitingTheRestoredEntryIsOnlyReportedHidden)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto tab = store->tab(*tabs[0]);
    // Set five hours back so that an update to the current clock can be told from the old time.
    tab->setLastAccessedAt(clock - std::chrono::hours(5));
    // The false argument holds back the selection although the entry is free and lies in the
    // scene's space. The command bar opens instead, as it does when the entry cannot be restored.
    auto window = restoreWindow(WindowState::SceneSelection { space, tabs[0]->id() }, false);
    EXPECT_FALSE(window->selectedEntryID.get());
    EXPECT_EQ(window->commandBar.get(), CommandBarMode::newTab);
    EXPECT_EQ(tab->lastAccessedAt(), clock) << "the store was told the entry is hidden";
}

TEST_F(WindowStateTest, AssigningTheSameCommandBarModeRunsTheRuleWithoutTellingObservers)
{
    auto window = openWindow();
    ASSERT_EQ(window->commandBar.get(), CommandBarMode::newTab);
    // A peek is possible only while the sidebar is hidden, so it is hidden first and then
    // revealed. The peek serves as the trace that shows whether the rule ran.
    window->toggleSidebar();
    window->revealSidebar();
    ASSERT_TRUE(window->isSidebarPeeking.get());

    int told = 0;
    // Connected only now, so the count covers the assignments below and not the setup above.
    window->commandBar.changed.connect([&] { ++told; });
    window->setCommandBar(CommandBarMode::newTab);
    EXPECT_FALSE(window->isSidebarPeeking.get()) << "the rule ran: the peek ended";
    EXPECT_EQ(told, 0);

    window->setSiteMenu(url("https://site.example/"));
    EXPECT_FALSE(window->commandBar.get()) << "opening the site menu closes the bar";
    EXPECT_EQ(told, 1);
    window->setLibrary(LibrarySection::history);
    EXPECT_FALSE(window->siteMenu.get()) << "opening the Library closes the site menu";
    // Closing other overlays belongs to opening one; clearing a field that is already empty must
    // not take the Library with it.
    window->setSiteMenu(std::nullopt);
    EXPECT_EQ(window->library.get(), LibrarySection::history) << "clearing the site menu closes nothing";
}

TEST_F(WindowStateTest, ChangeRulesKeepEditorsAndOverlaysApart)
{
    int downloadsSeen = 0;
    auto environment = registryEnvironment();
    // The hook has to be in the environment before the registry is made from it, and the window
    // must come from this new registry for its calls to reach the counter.
    environment.windows.markFinishedDownloadsSeen = [&] { ++downloadsSeen; };
    registry = WindowRegistry::make(store, pages, defaults, false, nullptr, environment);
    auto window = openWindow();

    window->setLibrary(LibrarySection::bookmarks);
    window->setEditingBookmarkID(7);
    // The random id names no folder, yet it ends the bookmark edit: the rule follows from the
    // field being set, not from what the store holds.
    window->setEditingFolderID(Uuid::random());
    EXPECT_FALSE(window->editingBookmarkID.get()) << "a folder rename ends a bookmark edit";
    window->setEditingBookmarkID(7);
    EXPECT_FALSE(window->editingFolderID.get());
    // Opening the downloads reports them as seen. Going on to the history reports nothing more, so
    // the count stays at 1.
    window->setLibrary(LibrarySection::downloads);
    EXPECT_FALSE(window->editingBookmarkID.get()) << "leaving the bookmarks ends the edit";
    EXPECT_EQ(downloadsSeen, 1);
    window->setLibrary(LibrarySection::history);
    EXPECT_EQ(downloadsSeen, 1);

    // The space editor and the Library exclude each other, so opening the editor closes the
    // history shown just before.
    window->setSpaceInEditor(store->spaces()[0]);
    EXPECT_FALSE(window->library.get());
    window->setThemePreview(ThemePreview { space, SpaceTheme::fromText("sky@60") });
    window->setSpaceInEditor(nullptr);
    EXPECT_FALSE(window->themePreview.get()) << "closing the editor drops its preview";
    // This preview names no space. No creation is under way, so assigning false changes nothing
    // and must not be taken for the end of one.
    window->setThemePreview(ThemePreview { std::nullopt, SpaceTheme::fromText("sky@60") });
    window->setIsCreatingSpace(false);
    EXPECT_TRUE(window->themePreview.get()) << "only a creation that ends drops it";

    window->setIsSidebarPeeking(true);
    EXPECT_FALSE(window->isSidebarPeeking.get()) << "no peek while the sidebar shows";
}

TEST_F(WindowStateTest, OpeningAnOverlayInterruptsTheSetupFlow)
{
    std::vector<WindowState::SetupEnding> endings;
    auto environment = registryEnvironment();
    environment.windows.makeSetupFlow = [](const WindowState::SetupRequest&) { return someSetupFlow(); };
    environment.windows.endSetupFlow = [&](auto&, WindowState::SetupEnding ending) { endings.push_back(ending); };
    registry = WindowRegistry::make(store, pages, defaults, false, nullptr, environment);
    auto window = openWindow();

    // A window without tabs starts with the command bar open; beginning a setup has to close it.
    window->beginSetup(WindowState::SetupMode::again);
    ASSERT_TRUE(window->setup.get());
    EXPECT_FALSE(window->commandBar.get());
    // Opening the Library ends the flow as interrupted. Unlike a skipped setup, that does not
    // bring back the command bar, which would compete with the overlay just opened.
    window->setLibrary(LibrarySection::history);
    EXPECT_FALSE(window->setup.get());
    EXPECT_EQ(endings, std::vector { WindowState::SetupEnding::interrupted });
    EXPECT_FALSE(window->commandBar.get()) << "an interruption opens nothing";

    // The Library is closed first so that the second setup starts with no overlay open.
    window->setLibrary(std::nullopt);
    window->beginSetup(WindowState::SetupMode::again);
    window->endSetup(WindowState::SetupEnding::skipped);
    EXPECT_EQ(window->commandBar.get(), CommandBarMode::newTab) << "skipping with no tab opens the bar";
    // The flow has already ended, so the recorded endings stay at two: interrupted, then skipped.
    window->endSetup(WindowState::SetupEnding::skipped);
    EXPECT_EQ(endings.size(), 2u) << "an end without a flow does nothing";

    window->setCommandBar(std::nullopt);
    window->beginSetup(WindowState::SetupMode::again);
    // Links handed over select a page without counting as an interruption. When this setup is
    // skipped there is a tab to show, so the command bar stays closed, unlike after the skip
    // above.
    window->openLinks({ url("https://handed.example/") });
    EXPECT_TRUE(window->setup.get()) << "a page handed over opens under the setup";
    EXPECT_EQ(endings.size(), 2u);
    window->endSetup(WindowState::SetupEnding::skipped);
    EXPECT_FALSE(window->commandBar.get()) << "with the page in front no bar opens";
}

TEST_F(WindowStateTest, AFailedLaunchReadShowsTheSidebarAndRemembersNothing)
{
    // Stored as hidden on purpose: the window below must show the sidebar in spite of it.
    defaults->set("mac.sidebarHidden", true);
    // The failure must be set before the store is made and cleared afterwards, so that it hits the
    // reads at launch and not the later work of the test.
    container->mainContext()->setFetchFailureForTesting(ModelKind::bookmark);
    store = makeStore();
    pages = makeLivePages(store);
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(store->launchReadFailed());
    // Everything built on the old store is made again for the new one, and the space id is read
    // anew from the store the window will use.
    keepAsleep = keepStoreAsleep();
    registry = makeRegistry();
    space = store->spaces()[0]->id();
    auto tabs = looseTabs(space, { "a.example" });

    auto window = openWindow();
    EXPECT_FALSE(window->isSidebarHidden.get());
    window->select(tabs[0]);
    EXPECT_EQ(window->selectionBySpace().at(space), tabs[0]->id()) << "kept in memory";
    EXPECT_FALSE(defaults->object("mac.lastSelection"));
    EXPECT_FALSE(defaults->object("mac.lastSpaceID"));

    window->toggleSidebar();
    EXPECT_FALSE(window->isSidebarHidden.get()) << "the sidebar carries the unsaved-session notice";
    // Runs the work still scheduled, so that a delayed write of the window record would have
    // happened before the check.
    scheduler.runPending();
    EXPECT_TRUE(records->read().empty()) << "no record of windows either";
}

TEST_F(WindowStateTest, ClosingReportsTheSelectionHiddenOnceAndStopsEveryOperation)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    auto tab = store->tab(*tabs[0]);
    // Moves the clock on from the moment of selection, so the tab's access time can equal it only
    // if closing the window reported the tab hidden.
    clock += std::chrono::minutes(3);
    // Gives the close an open overlay to clear as well as a selection.
    window->setLibrary(LibrarySection::history);
    registry->windowClosed(*window);
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(tab->lastAccessedAt(), clock);
    EXPECT_FALSE(window->selectedEntryID.get());
    EXPECT_FALSE(window->library.get());

    // A second move of the clock tells a repeated report from the first: were the tab reported
    // hidden again, its access time would match the new value.
    clock += std::chrono::minutes(3);
    window->select(tabs[1]);
    window->openLinks({ url("https://new.example/") });
    window->closeEntry(tabs[1], true);
    window->openCommandBar(CommandBarMode::newTab);
    window->toggleSidebar();
    EXPECT_FALSE(window->selectedEntryID.get());
    // Still two entries: the link added none and closing the second tab removed none.
    EXPECT_EQ(store->allEntries().size(), 2u);
    EXPECT_FALSE(window->commandBar.get());
    EXPECT_FALSE(window->isSidebarHidden.get());
    EXPECT_NE(tab->lastAccessedAt(), clock) << "reported hidden once, at the close";
}

TEST_F(WindowStateTest, FullScreenBeforeTheWindowShowsCountsAsRestored)
{
    auto window = openWindow();
    // The second argument marks a report that comes before the window is shown; only then does
    // full screen count as restored.
    window->fullScreenDidChange(true, true);
    EXPECT_TRUE(window->wasRestoredInFullScreen.get());
    // Full screen is already on, so this report is dropped as a whole. If its second argument were
    // taken over, the mark would be lost.
    window->fullScreenDidChange(true, false);
    EXPECT_TRUE(window->wasRestoredInFullScreen.get()) << "an unchanged report changes nothing";
    window->fullScreenDidChange(false, false);
    EXPECT_FALSE(window->isFullScreen.get());
    EXPECT_FALSE(window->wasRestoredInFullScreen.get());
}

TEST_F(WindowStateTest, WithoutTheRegistryTheWindowUsesItsOwnAppearance)
{
    auto window = openWindow();
    EXPECT_EQ(window->appearance(), registry->appearance());
    // The test still holds the window after the registry is gone, so asking for the appearance
    // must work without one.
    registry.reset();
    auto own = window->appearance();
    ASSERT_TRUE(own);
    EXPECT_EQ(window->appearance(), own) << "made once and kept";
}
