// Opening, committing and dismissing the command bar of a window.
#include "WindowFixture.h"

#include "engine/SpareWebView.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "window/CommandBarResult.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// Drives a window's command bar over an in-memory store: the tests open the bar, commit a row
// through performCommandBarResult or typed text through openTypedResult, then read the window's
// values and the store's entries. row() builds a result that carries nothing but its kind. The
// fixture keeps the store asleep, so a committed address can be read as a pending load; only the
// last test lets the store wake and waits on the real main loop.
class WindowCommandBarTest : public WindowFixture {
protected:
    CommandBarResult row(CommandBarResult::Kind kind)
    {
        CommandBarResult result;
        result.kind = std::move(kind);
        return result;
    }
};

} // namespace

TEST_F(WindowCommandBarTest, CommittingInANewTabOpensItAboveAndClosingItReturns)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto window = openWindow();
    // The lower tab is selected on purpose: the new tab goes to the top, next to a.example, so a
    // return to b.example at the end can't be mistaken for picking a neighbour.
    window->select(tabs[1]);
    window->openCommandBar(CommandBarMode::newTab);
    EXPECT_EQ(window->commandBarFocusRequest.get(), 1);

    window->performCommandBarResult(row(CommandBarResult::Kind::go(url("https://new.example/"))), CommandBarMode::newTab);
    EXPECT_FALSE(window->commandBar.get());
    auto opened = window->selectedEntry();
    EXPECT_EQ(hostOf(opened), "new.example");
    EXPECT_EQ(store->looseEntries(space).front(), opened);
    // Pending loads are keyed by the tab's ID, not the entry's. The asker records that a person,
    // not a page, asked for this load.
    EXPECT_EQ(pages->pendingLoads().at(opened->tabID()).asker, DownloadAsker::person());

    window->closeSelectedEntry(true);
    EXPECT_EQ(selectedHost(*window), "b.example") << "back to the tab it was opened from";
}

TEST_F(WindowCommandBarTest, EditingTheCurrentAddressLoadsIntoTheSelectedTab)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    window->openLocation();
    EXPECT_EQ(window->commandBar.get(), CommandBarMode::editCurrent);
    // The focus request is a counter, so the test keeps its value from before the commit and looks
    // for exactly one step.
    int focus = window->pageFocusRequest;

    window->performCommandBarResult(row(CommandBarResult::Kind::history(url("https://other.example/page"))),
        CommandBarMode::editCurrent);
    EXPECT_EQ(store->allEntries().size(), 1u) << "no new entry";
    EXPECT_EQ(window->selectedEntryID.get(), tabs[0]->id());
    EXPECT_EQ(pages->pendingLoads().at(tabs[0]->tabID()).url, url("https://other.example/page"));
    EXPECT_EQ(window->pageFocusRequest.get(), focus + 1);
    EXPECT_FALSE(window->commandBar.get());

    // With nothing selected, the current address is a new tab's.
    auto empty = openWindow();
    // A window without a selection has no address to edit, so the bar opens in newTab mode. The
    // commit below still passes editCurrent, and it too falls back to a new tab: one entry before,
    // two after.
    empty->openLocation();
    EXPECT_EQ(empty->commandBar.get(), CommandBarMode::newTab);
    empty->performCommandBarResult(row(CommandBarResult::Kind::go(url("https://third.example/"))),
        CommandBarMode::editCurrent);
    EXPECT_EQ(selectedHost(*empty), "third.example");
    EXPECT_EQ(store->allEntries().size(), 2u);
}

TEST_F(WindowCommandBarTest, TheStoredSearchEngineIsReadAtEveryCommit)
{
    // An empty stored value means the key is removed, not set to an empty text. An unknown name
    // ends at the same host as an absent key.
    struct Row {
        const char* name;
        std::optional<const char*> stored;
        const char* expectedHost;
    } rows[] = {
        { "absent", std::nullopt, "www.google.com" },
        { "known", "duckDuckGo", "duckduckgo.com" },
        { "unknown", "altavista", "www.google.com" },
    };
    auto window = openWindow();
    // All rows share one window and one set of defaults, so each row must set or remove the key
    // itself. The window is older than these changes, which shows that the engine is read at the
    // commit.
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stored)
            defaults->set("searchEngine", *row.stored);
        else
            defaults->remove("searchEngine");
        ASSERT_TRUE(window->openTypedResult("some words", CommandBarMode::newTab));
        EXPECT_EQ(selectedHost(*window), row.expectedHost);
    }
}

TEST_F(WindowCommandBarTest, ARowThatIsNoWebAddressOpensNothingAndDismissesTheBar)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    window->openCommandBar(CommandBarMode::newTab);
    int focus = window->pageFocusRequest;
    // The kind is a bookmark, yet its file address is refused all the same: the bar closes, the
    // entry count stays at 1 and the selected page is asked to take focus.
    window->performCommandBarResult(row(CommandBarResult::Kind::bookmark(url("file:///etc/passwd"))), CommandBarMode::newTab);
    EXPECT_FALSE(window->commandBar.get());
    EXPECT_EQ(store->allEntries().size(), 1u);
    EXPECT_EQ(window->pageFocusRequest.get(), focus + 1) << "the page takes focus back";

    window->dismissCommandBar();
    EXPECT_EQ(window->pageFocusRequest.get(), focus + 1) << "already closed: nothing changes";

    // A fresh window has its bar open and no tab selected, so this dismissal does close something
    // but has no page to hand the focus to.
    auto empty = openWindow();
    int emptyFocus = empty->pageFocusRequest;
    empty->dismissCommandBar();
    EXPECT_FALSE(empty->commandBar.get());
    EXPECT_EQ(empty->pageFocusRequest.get(), emptyFocus) << "no tab to focus";
}

TEST_F(WindowCommandBarTest, SwitchingToATabSelectsItWhereverItIs)
{
    auto other = addSpace("Other");
    // Two tabs are needed: when the first is taken from the window that holds it, that window must
    // have another one to fall back on.
    auto away = looseTabs(other->id(), { "away.example", "next.example" });
    auto window = openWindow();
    auto holder = openWindow(other->id());
    holder->select(away[0]);

    window->openCommandBar(CommandBarMode::newTab);
    window->performCommandBarResult(row(CommandBarResult::Kind::switchToTab(away[0]->id())), CommandBarMode::newTab);
    EXPECT_EQ(window->currentSpaceID.get(), other->id());
    EXPECT_EQ(window->selectedEntryID.get(), away[0]->id());
    EXPECT_EQ(selectedHost(*holder), "next.example") << "the other window picks another tab";

    // The ID in the next row is stale by the time it is committed. The bar must still close, and
    // the window must keep what it shows.
    store->closeEntry(away[1], false);
    window->openCommandBar(CommandBarMode::newTab);
    window->performCommandBarResult(row(CommandBarResult::Kind::switchToTab(away[1]->id())), CommandBarMode::newTab);
    EXPECT_FALSE(window->commandBar.get());
    EXPECT_EQ(window->selectedEntryID.get(), away[0]->id()) << "a closed tab: the selection stays";
}

TEST_F(WindowCommandBarTest, ABarForANewTabStartsTheTabsWebViewWhileTheAddressIsTyped)
{
    if (!initialiseGtkOnce())
        GTEST_SKIP() << "no display";
    // Disconnect before waking: the fixture's handler would put the store back to sleep as soon as
    // it reports a change.
    keepAsleep.disconnect();
    store->setIsHibernating(false);
    pages = LivePages::make(store,
        { UserDefaults::inMemory("WindowCommandBarTest." + Uuid::random().string()), nullptr, nullptr, nullptr, true },
        pagesEnvironment());
    // The fixture's registry was built on the old live pages, so a new one must follow the
    // replacement or its windows would go on using those.
    registry = makeRegistry();

    // A window whose bar goes before its first turn of the main loop is
    // over makes none.
    auto dismissed = openWindow();
    ASSERT_EQ(dismissed->commandBar.get(), CommandBarMode::newTab);
    // The bar is dismissed before any queued work runs, so the work left by the window's opening
    // finds no bar to make a view for.
    dismissed->dismissCommandBar();
    EXPECT_TRUE(runQueuedWork());
    EXPECT_FALSE(pages->newTabWebView());

    auto window = openWindow();
    ASSERT_EQ(window->commandBar.get(), CommandBarMode::newTab);
    // Made once the window's own turn of the main loop is over.
    EXPECT_TRUE(runMainLoopUntil([&] { return pages->newTabWebView() && pages->newTabWebView()->view(); }));
    // The view exists before it is ready, hence a second wait.
    EXPECT_TRUE(runMainLoopUntil([&] { return pages->newTabWebView()->isReady(); })) << "its web process started";
}
