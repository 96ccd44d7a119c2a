// The space pager's decisions over plain facts: where a swipe comes to rest,
// which space it switches to, and how the pager follows switches made
// elsewhere (slides, waits for a page not laid out yet, cross-fades).
#include "sidebar/SpacePagerState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

namespace tavro::testing {
namespace {

// Each row is a case of its own with no state carried over. Offsets are in the same unit as the
// widths, so with pages of 100 a proposal of 140 is 1.4 pages along. Released slowly from page 1
// it goes to the nearest page, 100; a proposal of only 110 at velocity 100 counts as a flick and
// goes on to 200.
TEST(SpacePagerRulesTest, ASwipeRestsAtMostOnePageFromWhereItsTouchBegan)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        // Holds the page where the touch began, then the page of a space switched to elsewhere.
        // Either may be empty, and the second counts only when the first is set.
        OneSpacePerSwipe rule;
        double proposedX, visibleWidth, contentWidth, velocityX;
        // An offset and not a page number: 200 is page 2 when pages are 100 wide.
        double expected;
    };
    // Five pages of 100 unless the row says otherwise.
    const Row rows[] = {
        { "no width keeps the proposal", { 1, {} }, 250, 0, 500, 0, 250 },
        { "no pages keeps the proposal", { 1, {} }, 250, 100, 0, 0, 250 },
        { "without a start page the nearest page", { {}, {} }, 240, 100, 500, 0, 200 },
        { "without a start page halves go up", { {}, {} }, 250, 100, 500, 0, 300 },
        { "released slowly 60% on lands on the next page", { 1, {} }, 160, 100, 500, 50, 200 },
        { "released slowly 40% on returns", { 1, {} }, 140, 100, 500, 50, 100 },
        { "a flick 10% on goes to the next page", { 1, {} }, 110, 100, 500, 100, 200 },
        { "a backward flick goes to the page before", { 1, {} }, 90, 100, 500, -150, 0 },
        { "momentum far away still stops one page on", { 1, {} }, 450, 100, 500, 500, 200 },
        { "momentum far back still stops one page back", { 3, {} }, -80, 100, 500, -900, 200 },
        { "a space switched elsewhere pins the page", { 1, 3 }, 110, 100, 500, 100, 300 },
        { "a switched page without a start page is ignored", { {}, 3 }, 110, 100, 500, 0, 100 },
        { "a switched page past the end is clamped", { 1, 9 }, 110, 100, 500, 0, 400 },
        { "a proposal that is not a number keeps the start page", { 3, {} }, nan, 100, 500, 0, 300 },
        { "not a number without a start page gives the first", { {}, {} }, nan, 100, 500, 0, 0 },
        { "past the last page rests on the last", { {}, {} }, 900, 100, 500, 0, 400 },
        { "before the first page rests on the first", { 0, {} }, -60, 100, 500, -500, 0 },
        { "an infinite velocity is no flick", { 1, {} }, 130, 100, 500, std::numeric_limits<double>::infinity(), 100 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A result that is not a number equals nothing, so one slipping through the rule would
        // fail here too.
        EXPECT_DOUBLE_EQ(row.rule.restingOffset(row.proposedX, row.visibleWidth, row.contentWidth, row.velocityX),
            row.expected);
    }
}

TEST(SpacePagerRulesTest, TheNearestPageStaysAmongThePages)
{
    // With no pages the answer is still 0, so a caller must check that there is a page before
    // using it as an index.
    EXPECT_EQ(nearestPage(0, 2.0), 0);
    EXPECT_EQ(nearestPage(3, std::numeric_limits<double>::quiet_NaN()), 0);
    // Halves go up: 1.5 gives page 2 and 1.49 gives page 1. Positions outside are clamped, so 7
    // among three pages gives the last index, 2.
    EXPECT_EQ(nearestPage(3, 1.5), 2);
    EXPECT_EQ(nearestPage(3, 1.49), 1);
    EXPECT_EQ(nearestPage(3, 7), 2);
    EXPECT_EQ(nearestPage(3, -4), 0);
    // A negative half goes away from zero; adding a half and rounding down would give 0 instead.
    EXPECT_EQ(nearestInteger(-0.5), -1);
}

// A window and a scroll view stand-in that records what the pager asks for.
struct RecordingHost : SpacePagerHost {
    struct Scroll {
        int index;
        bool animated;
        bool operator==(const Scroll&) const = default;
    };
    Uuid current;
    bool closed = false;
    // Borrowed from the fixture, which sets it in make(). The calls below that report back to the
    // pager need it.
    SpacePagerState* state = nullptr;
    // Only switches the pager asked for itself; those made through switchElsewhere() are not
    // listed, so an empty list means the pager merely followed.
    std::vector<Uuid> switches;
    // An empty value in the list stands for the tint being cleared.
    std::vector<std::optional<double>> blends;
    std::vector<Scroll> scrolls;
    int animatedJumps = 0;
    // Work put off is held here until a test runs it, so the state between two turns can be looked
    // at.
    std::deque<std::function<void()>> nextTurn;

    Uuid currentSpaceID() const override { return current; }
    bool isWindowClosed() const override { return closed; }
    // The change is reported back before this returns, so the pager hears of its own switch while
    // it is still asking for it.
    void switchToSpace(const Uuid& id) override
    {
        switches.push_back(id);
        switchElsewhere(id);
    }
    void showBlend(std::optional<double> position) override { blends.push_back(position); }
    // An animated scroll is only noted. The test itself has to report the positions on the way and
    // the slide's completion.
    void scrollToPage(int index, bool animated, const Uuid&) override
    {
        scrolls.push_back({ index, animated });
        // An instant scroll is where the pages are at once.
        if (!animated)
            state->positionChanged(index);
    }
    void showJump(bool animated) override { animatedJumps += animated; }
    void runOnNextTurn(std::function<void()> work) override { nextTurn.push_back(std::move(work)); }

    // The window's current space changes, as a menu or the keyboard does it.
    void switchElsewhere(const Uuid& id)
    {
        // The new space is in place before the pager is told, so that it already finds it if it
        // asks for the current space during the call.
        auto old = current;
        current = id;
        state->currentSpaceChanged(old, id);
    }
    void runNextTurn()
    {
        // The queue is taken out first, so work that adds more work leaves it for the next turn
        // and does not change the list being walked.
        auto work = std::move(nextTurn);
        for (auto& step : work)
            step();
    }
};

class SpacePagerStateTest : public ::testing::Test {
protected:
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
    RecordingHost host;
    std::unique_ptr<SpacePagerState> state;

    // The first id becomes the current space. Left at -1, the page count is that of the ids, which
    // means all pages are laid out. Calling it again replaces the pager, but the switches and
    // blends recorded so far stay.
    void make(std::vector<Uuid> ids, bool reduceMotion = false, int pages = -1)
    {
        host.current = ids.front();
        state = std::make_unique<SpacePagerState>(host, ids, reduceMotion);
        // Has to come before the page count, since an instant scroll asked for then reports back
        // through this pointer.
        host.state = state.get();
        state->pageCountChanged(pages < 0 ? int(ids.size()) : pages);
        // Drops scrolls made while setting up, so that tests see only their own.
        host.scrolls.clear();
    }

    // A finger gesture from the current position to `position`, let go there.
    void swipeTo(double position)
    {
        state->phaseChanged(ScrollPhase::idle, ScrollPhase::interacting);
        state->positionChanged(position);
        state->phaseChanged(ScrollPhase::interacting, ScrollPhase::decelerating);
    }
    // Moves nothing by itself: a test first reports the position where the pages stop, then calls
    // this.
    void comeToRest() { state->phaseChanged(ScrollPhase::decelerating, ScrollPhase::idle); }
};

TEST_F(SpacePagerStateTest, ASwipeSwitchesToTheSpaceItRestsOnOnceAndClearsTheTint)
{
    make({ a, b, c });
    swipeTo(0.7);
    // The start is the page under the first touch, not the one nearest to 0.7 where the finger let
    // go.
    EXPECT_EQ(state->swipeRule().startPage, 0);
    EXPECT_FALSE(state->swipeRule().switchedTo);
    ASSERT_FALSE(host.blends.empty());
    EXPECT_EQ(host.blends.back(), 0.7) << "the tint follows the fingers";
    state->positionChanged(1);
    comeToRest();
    EXPECT_EQ(host.switches, std::vector<Uuid> { b });
    EXPECT_EQ(host.blends.back(), std::nullopt);
    EXPECT_FALSE(state->isSwiping());
    // The switch comes back to the pager as a change of the current space, which must not start a
    // slide to the page it already rests on.
    EXPECT_TRUE(host.scrolls.empty() || !host.scrolls.back().animated) << "already on the page: nothing slides";
}

TEST_F(SpacePagerStateTest, ASwipeEndingAfterTheSpaceWasSwitchedElsewhereDoesNotSwitchAgain)
{
    struct Row {
        const char* name;
        double restsAt;
        std::vector<RecordingHost::Scroll> moves;
    };
    // The swipe began on A; a menu switched the window to C meanwhile.
    const Row rows[] = {
        { "resting on the page between", 1, { { 2, true } } },
        { "resting on the new current page", 2, { { 2, false } } },
        { "resting back where it began", 0, { { 2, true } } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        make({ a, b, c });
        swipeTo(0.6);
        host.switchElsewhere(c);
        EXPECT_TRUE(host.scrolls.empty()) << "a change during a swipe waits for its end";
        EXPECT_EQ(state->switchedToPage(), 2) << "the resting place is pinned to the new current page";
        // Unpinned, 60 of 100 would round to page 1 and give 100; the switch to C makes it 200.
        EXPECT_EQ(state->swipeRule().restingOffset(60, 100, 300, 0), 200);
        state->positionChanged(row.restsAt);
        comeToRest();
        // Resting on page 1 would normally switch to B. The switch made elsewhere wins, and the
        // pages go to C instead.
        EXPECT_TRUE(host.switches.empty());
        EXPECT_EQ(host.current, c);
        EXPECT_EQ(host.scrolls, row.moves);
        host.switches.clear();
    }
}

TEST_F(SpacePagerStateTest, ASwipeEndingInAClosedWindowOnlyClearsTheTint)
{
    make({ a, b });
    // Stops exactly on B's page, so only the closed window can be what prevents the switch.
    swipeTo(1);
    host.closed = true;
    comeToRest();
    EXPECT_TRUE(host.switches.empty());
    EXPECT_EQ(host.blends.back(), std::nullopt);
}

TEST_F(SpacePagerStateTest, ANewTouchDuringDecelerationCountsFromThePageNearestThen)
{
    make({ a, b, c, d });
    swipeTo(0.8);
    // The first swipe began on page 0 and has run on to 1.2, whose nearest page is 1. The next
    // touch may therefore go one page on from there, not from 0.
    state->positionChanged(1.2);
    state->phaseChanged(ScrollPhase::decelerating, ScrollPhase::interacting);
    EXPECT_EQ(state->swipeRule().startPage, 1);
    state->phaseChanged(ScrollPhase::interacting, ScrollPhase::tracking);
    EXPECT_EQ(state->swipeRule().startPage, 1) << "finger to finger keeps the start";
}

TEST_F(SpacePagerStateTest, ASwitchElsewhereSlidesAndALaterSwitchTakesOverTheSlide)
{
    make({ a, b, c });
    host.switchElsewhere(b);
    EXPECT_EQ(host.scrolls, (std::vector<RecordingHost::Scroll> { { 1, true } }));
    EXPECT_EQ(state->jump(), (SpacePagerState::Jump { b, b }));
    state->positionChanged(0.5);
    host.switchElsewhere(c);
    EXPECT_EQ(host.scrolls.back(), (RecordingHost::Scroll { 2, true }));
    // The completion of the slide to B arrives after C took over. It names its target, so the
    // pager can tell that it no longer belongs to the jump under way.
    state->slideCompleted(b);
    EXPECT_EQ(state->jump(), (SpacePagerState::Jump { c, c })) << "the first slide's completion does nothing";
    state->positionChanged(2);
    state->slideCompleted(c);
    EXPECT_FALSE(state->jump());
    EXPECT_TRUE(host.switches.empty()) << "the pager follows; it never switches by itself";
}

TEST_F(SpacePagerStateTest, ASwitchToAPageNotLaidOutWaitsAndKeepsTheFirstOrigin)
{
    make({ a, b });
    // Two spaces made a moment ago; their pages are not laid out yet.
    state->idsChanged({ a, b, c, d });
    host.scrolls.clear();
    // Four ids but only two pages: C would be page 2, which is not there to scroll to yet.
    host.switchElsewhere(c);
    EXPECT_EQ(state->pending(), (SpacePagerState::PendingSwitch { a, c }));
    host.switchElsewhere(d);
    // The target is replaced while the origin stays A, the page still on screen, although the
    // window itself went from C to D.
    EXPECT_EQ(state->pending(), (SpacePagerState::PendingSwitch { a, d }));
    EXPECT_TRUE(host.scrolls.empty()) << "nothing moves while waiting";
    EXPECT_EQ(state->chooseLayoutStep().kind, SpacePagerState::StepKind::wait);
    state->pageCountChanged(4);
    // A single slide straight to D; C is never scrolled to.
    EXPECT_EQ(host.scrolls, (std::vector<RecordingHost::Scroll> { { 3, true } }));
    EXPECT_FALSE(state->pending());
}

TEST_F(SpacePagerStateTest, AWidthChangeDropsAWaitingSwitchAndSettlesWithoutAnimation)
{
    make({ a, b });
    state->idsChanged({ a, b, c });
    host.scrolls.clear();
    host.switchElsewhere(c);
    ASSERT_TRUE(state->pending());
    state->widthChanged();
    EXPECT_FALSE(state->pending());
    EXPECT_TRUE(host.scrolls.empty()) << "the page still is not there";
    state->pageCountChanged(3);
    // Had the wait not been dropped, the new page would have brought an animated slide; now the
    // page is simply put in place.
    EXPECT_EQ(host.scrolls, (std::vector<RecordingHost::Scroll> { { 2, false } }));
}

TEST_F(SpacePagerStateTest, AReorderIsToldApartAndKeepsTheCurrentPageOnScreen)
{
    make({ a, b, c });
    host.switchElsewhere(b);
    // Brings the slide to B to its end first, so the reorder meets a pager at rest on page 1.
    state->positionChanged(1);
    state->slideCompleted(b);
    host.scrolls.clear();
    // True only for the same ids in another order; the added D and the C replaced by D below both
    // give false. B moves from page 1 to page 0, and the instant scroll follows it.
    EXPECT_TRUE(state->idsChanged({ b, a, c }));
    EXPECT_EQ(host.scrolls, (std::vector<RecordingHost::Scroll> { { 0, false } }));
    EXPECT_FALSE(state->idsChanged({ b, a, c, d }));
    EXPECT_FALSE(state->idsChanged({ b, a, d }));
}

TEST_F(SpacePagerStateTest, UnderReduceMotionTheOldPageHoldsForATurnThenFadesToTheNew)
{
    make({ a, b, c }, true);
    EXPECT_DOUBLE_EQ(state->pageOpacity(a), 1);
    EXPECT_DOUBLE_EQ(state->pageOpacity(b), 0);
    host.switchElsewhere(b);
    // The scroll position is already B's while A is still the page seen, so here the opacities
    // decide what shows and not the position.
    EXPECT_EQ(host.scrolls, (std::vector<RecordingHost::Scroll> { { 1, false } })) << "no slide";
    EXPECT_DOUBLE_EQ(state->pageOpacity(a), 1) << "held";
    EXPECT_DOUBLE_EQ(state->pageOpacity(b), 0);
    EXPECT_TRUE(state->pageTakesInput(b));
    EXPECT_FALSE(state->pageTakesInput(a)) << "only the current page takes input";
    // The fade starts on the next turn, so that the held page is in place before anything changes.
    // The opacities then read as their end values at once.
    host.runNextTurn();
    EXPECT_DOUBLE_EQ(state->pageOpacity(a), 0);
    EXPECT_DOUBLE_EQ(state->pageOpacity(b), 1);
    EXPECT_EQ(host.animatedJumps, 1);

    // A second switch during the fade jumps to the newest page at once.
    auto firstFade = *state->jump();
    // No turn is run after this switch: the jump names C as both origin and target, so nothing is
    // held and no second fade is queued.
    host.switchElsewhere(c);
    EXPECT_EQ(host.scrolls.back(), (RecordingHost::Scroll { 2, false }));
    EXPECT_EQ(state->jump(), (SpacePagerState::Jump { c, c }));
    state->fadeCompleted(firstFade);
    EXPECT_EQ(state->jump(), (SpacePagerState::Jump { c, c })) << "a replaced fade's completion does nothing";
    state->fadeCompleted({ c, c });
    EXPECT_FALSE(state->jump());
    EXPECT_DOUBLE_EQ(state->pageOpacity(c), 1);
    EXPECT_DOUBLE_EQ(state->pageOpacity(b), 0);
}

TEST_F(SpacePagerStateTest, UnderReduceMotionASwipeDissolvesBetweenPages)
{
    make({ a, b }, true);
    // A quarter of the way over, B has a quarter of the opacity and A the other three quarters, so
    // the two add up to 1.
    swipeTo(0.25);
    EXPECT_DOUBLE_EQ(state->pageOpacity(a), 0.75);
    EXPECT_DOUBLE_EQ(state->pageOpacity(b), 0.25);
    state->positionChanged(1);
    comeToRest();
    EXPECT_EQ(host.switches, std::vector<Uuid> { b });
    EXPECT_DOUBLE_EQ(state->pageOpacity(b), 1);
}

TEST_F(SpacePagerStateTest, WithOneSpaceASwipeSwitchesNothing)
{
    make({ a });
    EXPECT_EQ(state->initialPage(), 0);
    swipeTo(0.3);
    state->positionChanged(0);
    comeToRest();
    EXPECT_TRUE(host.switches.empty());
    // The proposal of 80 and the fast velocity both point to a next page, but content as wide as
    // the view is one page, so the result is clamped to 0.
    EXPECT_EQ(state->swipeRule().restingOffset(80, 100, 100, 400), 0);
}

} // namespace
} // namespace tavro::testing
