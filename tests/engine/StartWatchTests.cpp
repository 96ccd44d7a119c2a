/*
 * Drives the watch over a load that was issued but has not started, with time and answers in the
 * test's hands. Arming the watch gives a step and a token, and runStartWatchStep carries the step
 * out through the hooks, sending an ask and arming delays on the waiter. Answers and elapsed
 * delays go back to the load, which picks the next step until the load starts or must be carried
 * into a fresh web view. A token that is no longer current turns a late answer or limit into
 * nothing.
 */
#include "engine/PersonsLoad.h"
#include "engine/SessionWaiter.h"
#include "engine/StartWatchRunner.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {
namespace {

using namespace std::chrono_literals;
using A = PersonsLoadGuard::Action::Type;

// A session's person's load driven through a waiter on a manual clock. The
// web content process is played by the test: each ask is kept until the test
// answers it.
class StartWatchFixture : public testing::Test {
protected:
    StartWatchFixture()
    {
        auto url = *Url::parse("https://shop.example/");
        load = PersonsLoad::begin(PersonsLoadGuard::Kind::address(url), URLRequest { .url = url }, 0, 0);
        // Gives the load on request instead of a fixed pointer, so that null can tell a late
        // answer or limit that the session is gone.
        hooks.load = [this] { return sessionIsGone ? nullptr : &load; };
        hooks.waiter = waiter;
        hooks.send = [this](Action completion) { pendingAsks.push_back(std::move(completion)); };
        hooks.carryOut = [this](const PersonsLoadGuard::Action& action) { carriedOut.push_back(action); };
    }

    void issueAndArm()
    {
        load.noteIssued(navigation);
        // The flags say that no warning is up and that there is a page that could hold the load;
        // with either one the other way round, no ask would go out.
        runStartWatchStep(hooks, load.armStartWatch(false, true, startBoundsArmed));
    }

    void answerNextAsk()
    {
        ASSERT_FALSE(pendingAsks.empty());
        // Moved out and erased before it runs, because an answer may lead to another ask, which
        // would change the list under the callback. The oldest ask is answered first.
        auto answer = std::move(pendingAsks.front());
        pendingAsks.erase(pendingAsks.begin());
        answer();
    }

    ManualScheduler clock;
    std::shared_ptr<SessionWaiter> waiter = std::make_shared<SessionWaiter>(clock.scheduleFunction());
    PersonsLoad load;
    NavigationRef navigation = std::make_shared<Navigation>(1, Navigation::Origin::issued, std::nullopt);
    int startBoundsArmed = 0;
    bool sessionIsGone = false;
    StartWatchHooks hooks;
    std::vector<Action> pendingAsks;
    std::vector<PersonsLoadGuard::Action> carriedOut;
};

TEST_F(StartWatchFixture, TwoAnsweredAsksWithoutAStartCarryTheLoadIntoAFreshWebView)
{
    issueAndArm();
    ASSERT_EQ(pendingAsks.size(), 1u);
    answerNextAsk();
    // The first answer does not settle anything: it only starts the clock that leads to the second
    // ask.
    EXPECT_EQ(load.startWatch.state, StartWatch::State::clockRuns());

    clock.advance(1029ms);
    EXPECT_TRUE(pendingAsks.empty());
    clock.advance(1ms); // 1.03 s after the first answer
    ASSERT_EQ(pendingAsks.size(), 1u);
    EXPECT_EQ(load.startWatch.state, StartWatch::State::asked(StartWatch::Ask::again));

    answerNextAsk();
    ASSERT_EQ(carriedOut.size(), 1u);
    EXPECT_EQ(carriedOut[0].type, A::carryInFreshWebView);
    // Giving up on this web view puts the load back to before it was issued, with no navigation
    // and token 0. The limits armed under token 1 then no longer match.
    EXPECT_EQ(load.stage, PersonsLoadStage::notIssued);
    EXPECT_EQ(load.startBoundToken, 0);
    EXPECT_FALSE(load.navigation);

    clock.advance(20s); // the old limits find their token gone
    EXPECT_EQ(carriedOut.size(), 1u);
}

TEST_F(StartWatchFixture, AContentProcessThatNeverAnswersRunsOutAfterTenSeconds)
{
    issueAndArm();
    // The first ask stays unanswered, so the clock for a second one never starts and only the
    // ask's own limit counts: 9999 + 1 = 10000 ms.
    clock.advance(9999ms);
    EXPECT_TRUE(carriedOut.empty());
    clock.advance(1ms);
    ASSERT_EQ(carriedOut.size(), 1u);
    // Straight to a fresh web view: a load that did not start is never
    // issued again in the web view that held it.
    EXPECT_EQ(carriedOut[0].type, A::carryInFreshWebView);
    EXPECT_EQ(pendingAsks.size(), 1u); // no second ask went out
}

TEST_F(StartWatchFixture, ALoadThatStartsBetweenTheAsksEndsTheWatchSilently)
{
    issueAndArm();
    answerNextAsk();
    // Falls inside the 1030 ms between the first answer and the second ask, so the clock is still
    // pending when the load starts. The 20 s that follow pass both that clock and the 10 s limit,
    // and neither may act.
    clock.advance(500ms);
    load.noteStarted(navigation);
    EXPECT_EQ(load.stage, PersonsLoadStage::started);
    clock.advance(20s);
    EXPECT_TRUE(pendingAsks.empty());
    EXPECT_TRUE(carriedOut.empty());
    // Only the watch for the start is over; the load itself is still being watched.
    EXPECT_TRUE(load.isWatching());
}

TEST_F(StartWatchFixture, LateAnswersOfAGoneSessionOrAnOldTokenDoNothing)
{
    issueAndArm();
    sessionIsGone = true;
    // The answer finds no load, so no clock starts, and the first ask's limit finds none either
    // when it comes due within the 20 s.
    answerNextAsk();
    clock.advance(20s);
    EXPECT_TRUE(carriedOut.empty());

    sessionIsGone = false;
    runStartWatchStep(hooks, load.armStartWatch(false, true, startBoundsArmed)); // a new token
    clock.advance(5s);
    // Token 1 belongs to the first arming. Its answer must not count for the new ask, whose limit
    // keeps running and comes due after 5 + 5 = 10 s.
    EXPECT_EQ(load.startWatchAnswered(StartWatch::Ask::first, 1).step.type, StartWatch::Step::Type::nothing);
    clock.advance(5s); // the new ask's limit
    EXPECT_EQ(carriedOut.size(), 1u);
}

TEST_F(StartWatchFixture, NoWatchWithoutAPageThatCouldHoldTheLoadOrWhileTheWarningIsUp)
{
    load.noteIssued(navigation);
    // Each call has one condition against it: here no page could hold the load, and in the next
    // one the warning is up.
    EXPECT_EQ(load.armStartWatch(false, false, startBoundsArmed).step.type, StartWatch::Step::Type::nothing);
    EXPECT_EQ(load.armStartWatch(true, true, startBoundsArmed).step.type, StartWatch::Step::Type::nothing);
    EXPECT_EQ(load.startBoundToken, 0);
    EXPECT_EQ(load.startWatch.state, StartWatch::State::idle());
    auto armed = load.armStartWatch(false, true, startBoundsArmed);
    EXPECT_EQ(armed.step, (StartWatch::Step { StartWatch::Step::Type::ask, StartWatch::Ask::first }));
    // The two refusals used up no token, so the first watch that is really armed gets 1.
    EXPECT_EQ(armed.token, 1);
}

TEST(StartWatch, AWaiterThatAnswersAtOnceStillWaitsForTheClock)
{
    auto waiter = std::make_shared<SessionWaiter>(SessionWaiter::Timing::byHand);
    auto url = *Url::parse("https://shop.example/");
    PersonsLoad load = PersonsLoad::begin(PersonsLoadGuard::Kind::address(url), URLRequest { .url = url }, 0, 0);
    std::vector<PersonsLoadGuard::Action> carriedOut;
    StartWatchHooks hooks { [&] { return &load; }, waiter, [](Action) { FAIL() << "not real time: nothing is sent"; },
        [&](const PersonsLoadGuard::Action& action) { carriedOut.push_back(action); } };
    int armed = 0;
    load.noteIssued(std::make_shared<Navigation>(1, Navigation::Origin::issued, std::nullopt));
    runStartWatchStep(hooks, load.armStartWatch(false, true, armed));
    // Answered at once: the clock and the first limit are kept.
    EXPECT_EQ(load.startWatch.state, StartWatch::State::clockRuns());
    // The clock stands before the limit because the ask was answered inside the step, before its
    // limit was armed.
    ASSERT_EQ(waiter->armed().size(), 2u);
    EXPECT_EQ(waiter->armed()[0].delay, StartWatch::clockDelay);
    EXPECT_EQ(waiter->armed()[1].delay, StartWatch::askLimit);
    waiter->fireArmed(); // the clock asks again, answered at once: ran out
    // Both armed actions fired, yet only one action is carried out: the clock's round ends the
    // watch, and the first limit after it finds its token gone.
    ASSERT_EQ(carriedOut.size(), 1u);
}

} // namespace
} // namespace tavro
