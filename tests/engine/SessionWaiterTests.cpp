/*
 * Checks how a waiter handles delayed actions and questions to the engine in its two timings. In
 * real time, actions go to the main loop or to a scheduler passed in, and a question is sent with
 * a completion that runs the answer. By hand, actions stay in a list that the test reads, fires or
 * takes, and questions are answered at once or held until the test releases them.
 */
#include "engine/SessionWaiter.h"
#include "support/ManualScheduler.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro {
namespace {

using namespace std::chrono_literals;

TEST(SessionWaiter, ARealTimeWaiterRunsAZeroDelayLaterOnTheMainLoop)
{
    SessionWaiter waiter;
    ASSERT_TRUE(waiter.isRealTime());
    bool ran = false;
    waiter.after(0ns, [&] { ran = true; });
    EXPECT_FALSE(ran); // never inside the call
    EXPECT_TRUE(waiter.armed().empty());
    EXPECT_TRUE(runMainLoopUntil([&] { return ran; }));
}

TEST(SessionWaiter, ARealTimeWaiterRunsEachActionAfterItsOwnDelay)
{
    ManualScheduler scheduler;
    SessionWaiter waiter(scheduler.scheduleFunction());
    std::vector<std::string> ran;
    waiter.after(8s, [&] { ran.push_back("first paint"); });
    waiter.after(1030ms, [&] { ran.push_back("tick"); });
    waiter.after(2s, [&] { ran.push_back("release"); });

    // One millisecond short of the shortest delay, so nothing may run yet, not even the action
    // armed first.
    scheduler.advance(1029ms);
    EXPECT_TRUE(ran.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(ran, (std::vector<std::string> { "tick" }));
    // The clock now stands at 1029 + 1 + 7000 = 8030 ms, past both 2 s and 8 s. Both actions come
    // due in one step and must run by due time, although the 8 s one was armed first.
    scheduler.advance(7s);
    EXPECT_EQ(ran, (std::vector<std::string> { "tick", "release", "first paint" }));
}

TEST(SessionWaiter, AWaiterNotInRealTimeKeepsItsActionsUntilFiredByHand)
{
    SessionWaiter waiter(SessionWaiter::Timing::byHand);
    std::vector<std::string> ran;
    waiter.after(2s, [&] {
        ran.push_back("release");
        waiter.after(10s, [&] { ran.push_back("time-out"); }); // armed while firing
    });
    waiter.after(0ns, [&] { ran.push_back("now"); });

    EXPECT_TRUE(ran.empty());
    // The list keeps the order of arming and is not sorted by delay: 2 s stands before 0.
    ASSERT_EQ(waiter.armed().size(), 2u);
    EXPECT_EQ(waiter.armed()[0].delay, 2s);
    EXPECT_EQ(waiter.armed()[1].delay, 0ns);

    // Fires only what was armed when the call began. The 10 s action armed by the first callback
    // waits for another round; otherwise "time-out" would show up in the list here.
    waiter.fireArmed();
    EXPECT_EQ(ran, (std::vector<std::string> { "release", "now" }));
    ASSERT_EQ(waiter.armed().size(), 1u);
    EXPECT_EQ(waiter.armed()[0].delay, 10s);

    // Taking empties the waiter without running anything, so the test decides when, or whether,
    // each action fires.
    auto taken = waiter.takeArmed();
    EXPECT_TRUE(waiter.armed().empty());
    ASSERT_EQ(taken.size(), 1u);
    taken[0].fire();
    EXPECT_EQ(ran.back(), "time-out");
}

TEST(SessionWaiter, AsksGoToTheEngineOnlyInRealTime)
{
    // Real time: the question is sent and its completion runs the answer.
    SessionWaiter realTime;
    int answered = 0;
    Action completion;
    realTime.ask([&](Action done) { completion = std::move(done); }, [&] { ++answered; });
    ASSERT_TRUE(completion);
    EXPECT_EQ(answered, 0);
    completion();
    EXPECT_EQ(answered, 1);

    // By hand, not holding asks: nothing is sent, the answer comes at once.
    SessionWaiter byHand(SessionWaiter::Timing::byHand);
    bool sent = false;
    byHand.ask([&](Action) { sent = true; }, [&] { ++answered; });
    EXPECT_FALSE(sent);
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(byHand.asksHeld().empty());

    // By hand, holding asks: the answer waits until the test gives it.
    byHand.setHoldsAsks(true);
    byHand.ask([&](Action) { sent = true; }, [&] { ++answered; });
    // Adds 10 where the other adds 1, so the total tells which answers ran: 2 + 1 + 10 = 13, while
    // 3 or 12 would mean that one was lost.
    byHand.ask([&](Action) { sent = true; }, [&] { answered += 10; });
    EXPECT_FALSE(sent);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(byHand.asksHeld().size(), 2u);
    byHand.answerAsksHeld();
    EXPECT_EQ(answered, 13);
    EXPECT_TRUE(byHand.asksHeld().empty());
}

TEST(SessionWaiter, RunOnMainActorRunsAtOnce)
{
    SessionWaiter waiter;
    bool ran = false;
    waiter.runOnMainActor([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace tavro
