/*
 * Drives the bookkeeping of a web view swap by direct calls and checks its answers, without
 * loading a page. A swap retires the current web view, clears the page state and attaches a fresh
 * one; it ends either by revealing the fresh one or by taking the retired one back. Tables cover
 * the decisions, which depend on a few flags, and longer sequences cover what is kept and
 * restored. Tests that move web views about use real ones from the fixture, while the opener rules
 * need flags only.
 */
#include "engine/WebViewSwap.h"
#include "engine/WebViewFixture.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

using testing::address;
using Settling = WebViewSwap::Settling;

class WebViewSwapTest : public testing::WebViewTest {
protected:
    // A swap in progress: `old` retired and kept, `fresh` current.
    void startSwap(WebViewSwap& swap)
    {
        swap.attach(old);
        // retire() hands back a web view that may go at once. An empty result means the swap keeps
        // it, as it must for the first one.
        ASSERT_FALSE(swap.retire(old));
        swap.clearPageState();
        swap.attach(fresh);
        swap.noteCarried(true);
    }

    void SetUp() override
    {
        WebViewTest::SetUp();
        old = makeWebView();
        fresh = makeWebView();
    }
    // Teardown checks that every web view was freed.
    void TearDown() override
    {
        // The base class waits for the engine views to be freed, so these references have to go
        // first or that wait would fail.
        old.reset();
        fresh.reset();
        WebViewTest::TearDown();
    }

    std::shared_ptr<TavroWebView> old;
    std::shared_ptr<TavroWebView> fresh;
};

TEST_F(WebViewSwapTest, ASwapEndsInTheFreshWebViewOnceItCommittedAndOtherwiseReturns)
{
    struct Case {
        const char* name;
        bool inProgress;
        bool committed;
        bool watching;
        Settling whenWatchEnds;
        Settling forCommand;
        bool revealsWhenFirstPaintIsOverdue;
    };
    // A commit decides between revealing and returning. Watching puts off the decision at the end
    // of a watch, but not the one for a command: the watched row without a commit gives none for
    // the first and returnToRetired for the second. An overdue first paint reveals if there was a
    // commit or a load is watched, swap or not.
    const Case cases[] = {
        { "no swap", false, false, false, Settling::none, Settling::none, false },
        { "no swap, committed", false, true, false, Settling::none, Settling::none, true },
        { "committed", true, true, false, Settling::reveal, Settling::reveal, true },
        { "nothing committed", true, false, false, Settling::returnToRetired, Settling::returnToRetired, false },
        { "the person's load still watched", true, false, true, Settling::none, Settling::returnToRetired, true },
        { "committed and watched", true, true, true, Settling::none, Settling::reveal, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a swap of its own, so no flag carries over; the two web views are reused.
        WebViewSwap swap;
        if (c.inProgress)
            startSwap(swap);
        else
            swap.attach(fresh);
        if (c.committed)
            swap.noteCommitted(std::nullopt);
        EXPECT_EQ(swap.isInProgress(), c.inProgress);
        EXPECT_EQ(swap.whenWatchEnds(c.watching), c.whenWatchEnds);
        EXPECT_EQ(swap.forCommand(), c.forCommand);
        EXPECT_EQ(swap.revealsWhenFirstPaintIsOverdue(c.watching), c.revealsWhenFirstPaintIsOverdue);
    }
}

TEST_F(WebViewSwapTest, OnlyTheWebViewBeforeTheFirstSwapIsKeptAndReturnedToWithItsState)
{
    WebViewSwap swap;
    swap.attach(old);
    // The opener flag and the icon are set before the web view is retired, so they belong to the
    // state that must come back at the end.
    swap.setMadeForAnOpener(true);
    swap.noteDeclaredIcon(address("https://shop.example/icon.png"));
    EXPECT_FALSE(swap.retire(old)) << "the first retired web view is kept";
    EXPECT_FALSE(swap.current());
    EXPECT_EQ(swap.retiredUntilRevealed(), old);

    swap.forgetDeclaredIcon();
    swap.clearPageState();
    swap.attach(fresh);
    // Set to the opposite of the retired page's value, so that the later check can pass only if
    // the old value was restored.
    swap.setMadeForAnOpener(false);
    swap.noteCarried(true);
    EXPECT_TRUE(swap.showedAPageBefore());
    EXPECT_EQ(swap.carried(), 1);

    auto third = makeWebView();
    // The swap already keeps one web view, so this one is handed back instead of replacing it.
    EXPECT_TRUE(swap.retire(fresh)) << "one retired during the swap goes at once";
    EXPECT_EQ(swap.retiredUntilRevealed(), old);
    EXPECT_EQ(swap.retired().lock(), old);
    swap.attach(third);
    swap.noteCarried(true);

    auto back = swap.takeBackRetired();
    EXPECT_EQ(back.fresh, third);
    EXPECT_EQ(back.retired, old);
    EXPECT_FALSE(swap.isInProgress());
    // The test still holds the old web view, so an empty lock shows that the swap let go of it,
    // not that it was freed.
    EXPECT_FALSE(swap.retired().lock());
    EXPECT_FALSE(swap.current());

    swap.clearPageState();
    swap.attach(old);
    swap.noteReturned(true);
    swap.restoreRetiredPage();
    EXPECT_EQ(swap.current(), old);
    EXPECT_TRUE(swap.wasMadeForAnOpener());
    // This test never notes a commit, so the committed state comes from the return and the
    // restored page.
    EXPECT_TRUE(swap.hasCommitted());
    EXPECT_FALSE(swap.showedAPageBefore());
    EXPECT_EQ(swap.declaredIcon(), address("https://shop.example/icon.png"));
}

TEST_F(WebViewSwapTest, ARevealLetsTheRetiredWebViewGoAndAwaitsThePanesGeneration)
{
    WebViewSwap swap;
    startSwap(swap);
    EXPECT_EQ(swap.reveal(), old);
    EXPECT_FALSE(swap.isInProgress());
    EXPECT_EQ(swap.current(), fresh);
    EXPECT_FALSE(swap.reveal()) << "a second reveal has nothing to end";

    swap.awaitGeneration(3);
    // Generation 2 is older than the awaited 3 and leaves the wait in place; 3 itself ends it.
    swap.noteGenerationShown(2);
    EXPECT_EQ(swap.awaitedGeneration(), 3);
    swap.noteGenerationShown(3);
    EXPECT_FALSE(swap.awaitedGeneration());
}

TEST(WebViewSwapRulesTest, AWebViewMadeForAnOpenerIsTheOpenersUntilItCommits)
{
    struct Case {
        const char* name;
        bool madeForAnOpener;
        bool committed;
        bool restorePending;
        bool isInSessionsWebView;
        bool awaitsRestore;
    };
    // A web view belongs to the session unless it was made for an opener and has not committed. A
    // pending restore is awaited only in the session's web view, so the fifth row has one pending
    // and still answers false.
    const Case cases[] = {
        { "the session's own", false, false, false, true, false },
        { "the session's own, restoring", false, false, true, true, true },
        { "the session's own, committed", false, true, false, true, false },
        { "made for an opener", true, false, false, false, false },
        { "made for an opener, restoring", true, false, true, false, false },
        { "made for an opener, committed", true, true, false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebViewSwap swap;
        swap.setMadeForAnOpener(c.madeForAnOpener);
        if (c.committed)
            swap.noteCommitted(std::nullopt);
        swap.noteRestorePending(c.restorePending);
        EXPECT_EQ(swap.isInSessionsWebView(), c.isInSessionsWebView);
        EXPECT_EQ(swap.awaitsRestore(), c.awaitsRestore);
    }
    WebViewSwap swap;
    swap.noteRestorePending(true);
    swap.noteRestoreSettled();
    EXPECT_FALSE(swap.awaitsRestore());
    // Set pending again because settling cleared it; this time the commit has to end it.
    swap.noteRestorePending(true);
    swap.noteCommitted(std::nullopt);
    EXPECT_FALSE(swap.restoreIsPending()) << "a commit ends the restore";
}

} // namespace
} // namespace tavro
