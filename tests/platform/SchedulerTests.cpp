/*
 * Tests delayed actions on two schedulers, one on the real main loop and a manual one whose clock
 * moves only when told. A schedule call hands back a cancel function; the tests then run the loop
 * until a flag is set, or move the manual clock, and compare what ran, in which order and at what
 * time. Actions capture test locals by reference, so a test lets them run or cancels them before
 * it ends.
 */
#include "platform/Logger.h"
#include "support/ManualScheduler.h"
#include "platform/Scheduler.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tavro;
using namespace std::chrono_literals;

// scheduleOnMainLoop runs on the real main loop: each test schedules a later
// marker and runs the loop until it fires, so "never ran" is shown by order,
// never by waiting.

TEST(ScheduleOnMainLoop, LetsGoOfTheActionOnceItRanOrWasCancelled)
{
    // Owners hold their cancel functions for long; a finished or cancelled
    // delay must not keep what its action captured alive through them.
    auto ranCapture = std::make_shared<int>(1);
    auto cancelledCapture = std::make_shared<int>(2);
    // After the moves below, the closures hold the only strong references, so an expired weak
    // pointer proves that the closure itself was destroyed. The cancel functions are still alive
    // at that point.
    std::weak_ptr<int> ranWeak = ranCapture, cancelledWeak = cancelledCapture;
    bool ran = false;
    CancelFunction cancelRan = scheduleOnMainLoop(0ns, [capture = std::move(ranCapture), &ran] { ran = true; });
    CancelFunction cancelCancelled = scheduleOnMainLoop(0ns, [capture = std::move(cancelledCapture)] { });

    cancelCancelled();
    EXPECT_TRUE(cancelledWeak.expired());
    ASSERT_TRUE(runMainLoopUntil([&] { return ran; }));
    EXPECT_TRUE(ranWeak.expired());
    // Calling a cancel function after the run, or a second time, must be harmless even though the
    // action is already gone.
    cancelRan();
    cancelCancelled();
}

TEST(ScheduleOnMainLoop, ACancelFromAnEarlierActionWins)
{
    std::vector<std::string> order;
    // Declared before the first action so that the action can capture it by reference. It gets its
    // value before the loop runs, so the call inside the action never meets an empty function.
    CancelFunction cancelSecond;
    auto cancelFirst = scheduleOnMainLoop(0ns, [&] {
        order.push_back("first");
        cancelSecond();
    });
    // Both actions have a zero delay, so the second may already be due when the first one cancels
    // it; it must still not run.
    cancelSecond = scheduleOnMainLoop(0ns, [&] { order.push_back("second"); });
    bool marker = false;
    auto cancelMarker = scheduleOnMainLoop(5ms, [&] { marker = true; });

    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_EQ(order, std::vector<std::string> { "first" });
}

TEST(ScheduleOnMainLoop, AThrowingActionIsLoggedAndTheLoopGoesOn)
{
    std::vector<std::string> logged;
    Logger::setSinkForTesting([&](Logger::Level level, const std::string&, const std::string& message) {
        if (level == Logger::Level::fault)
            logged.push_back(message);
    });
    bool after = false;
    auto cancelThrowing = scheduleOnMainLoop(0ns, [] { throw std::runtime_error("boom"); });
    // Due after the throwing action, so reaching it shows that the exception did not end the loop.
    auto cancelAfter = scheduleOnMainLoop(1ms, [&] { after = true; });

    EXPECT_TRUE(runMainLoopUntil([&] { return after; }));
    // The sink holds a reference to logged, so it is taken out before the ASSERT below, which
    // would leave the test at once on failure.
    Logger::setSinkForTesting({});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("boom"), std::string::npos);
}

TEST(ScheduleOnMainLoop, NeverFiresBeforeItsDurationOnTheContinuousClock)
{
    // Taken before the schedule call, so the measured span can only be longer than the real delay
    // and the lower bound stays fair.
    Duration start = continuousNow();
    // Zero doubles as "not fired yet" in the loop condition.
    Duration firedAt {};
    auto cancel = scheduleOnMainLoop(30ms, [&] { firedAt = continuousNow(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return firedAt != Duration {}; }));
    EXPECT_GE(firedAt - start, 30ms);
}

TEST(ScheduleOnMainLoop, ZeroDelayRunsOnALaterTurnNeverInsideTheCall)
{
    bool ran = false;
    auto cancel = scheduleOnMainLoop(0ns, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runMainLoopUntil([&] { return ran; }));
}

TEST(ScheduleOnMainLoop, CancelRightAfterSchedulingMeansNever)
{
    bool cancelledRan = false, marker = false;
    auto cancel = scheduleOnMainLoop(0ns, [&] { cancelledRan = true; });
    cancel();
    auto cancelMarker = scheduleOnMainLoop(10ms, [&] { marker = true; });

    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(ScheduleOnMainLoop, CancelAfterTheActionRanChangesNothing)
{
    int runs = 0;
    auto cancel = scheduleOnMainLoop(0ns, [&] { ++runs; });
    ASSERT_TRUE(runMainLoopUntil([&] { return runs == 1; }));
    cancel();
    cancel();
    bool marker = false;
    auto cancelMarker = scheduleOnMainLoop(5ms, [&] { marker = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_EQ(runs, 1);
}

TEST(ScheduleOnMainLoop, TwoSchedulesBothRunEachAfterItsOwnDuration)
{
    std::vector<std::pair<std::string, Duration>> ran;
    Duration start = continuousNow();
    // Neither cancel function is called, and dropping one does not cancel.
    auto cancelLong = scheduleOnMainLoop(40ms, [&] { ran.emplace_back("long", continuousNow() - start); });
    // Scheduled second but due first, so the order in ran follows the due times and not the order
    // of the calls.
    scheduleOnMainLoop(10ms, [&] { ran.emplace_back("short", continuousNow() - start); });

    ASSERT_TRUE(runMainLoopUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran[0].first, "short");
    EXPECT_GE(ran[0].second, 10ms);
    EXPECT_EQ(ran[1].first, "long");
    EXPECT_GE(ran[1].second, 40ms);
}

TEST(ManualScheduler, AdvanceRunsDueActionsInOrderAtTheirOwnTime)
{
    ManualScheduler scheduler;
    auto schedule = scheduler.scheduleFunction();
    std::vector<std::pair<std::string, Duration>> ran;
    auto record = [&](std::string name) {
        // The name is copied because the parameter is gone once record returns; ran and scheduler
        // outlive the action and are held by reference.
        return [&, name] { ran.emplace_back(name, scheduler.now()); };
    };
    auto c1 = schedule(30ms, record("thirty"));
    auto c2 = schedule(10ms, [&] {
        ran.emplace_back("ten", scheduler.now());
        // Due within the same advance: runs in it, at its own time.
        auto nested = schedule(5ms, record("ten plus five"));
        // Due after the advance: waits.
        auto later = schedule(100ms, record("late"));
    });
    auto c3 = schedule(10ms, record("ten again"));

    // From 0 to 40ms: both ten entries run at 10ms in the order they were scheduled, the nested
    // one at 10 + 5 = 15ms, and thirty at 30ms. The late one is due at 10 + 100 = 110ms and is the
    // one left pending.
    scheduler.advance(40ms);

    std::vector<std::pair<std::string, Duration>> expected {
        { "ten", 10ms }, { "ten again", 10ms }, { "ten plus five", 15ms }, { "thirty", 30ms }
    };
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(scheduler.now(), 40ms);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST(ManualScheduler, QueuesOnlyAndCancelsWithoutTrace)
{
    ManualScheduler scheduler;
    int runs = 0;
    CancelFunction cancel;
    {
        auto schedule = scheduler.scheduleFunction();
        schedule(0ns, [&] { ++runs; });
        cancel = schedule(0ns, [&] { ++runs; });
    }
    // The schedule function is already out of scope here, yet both of its entries stay queued.
    EXPECT_EQ(runs, 0) << "a zero delay never runs inside the schedule call";
    EXPECT_EQ(scheduler.pendingCount(), 2u);

    cancel();
    cancel();
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    // Runs what is due without moving the clock, which is why now() is still zero afterwards.
    scheduler.runPending();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scheduler.now(), 0ns);
}

TEST(ManualScheduler, FireAllRunsWhatWasPendingButNotWhatItRearms)
{
    ManualScheduler scheduler;
    auto schedule = scheduler.scheduleFunction();
    int ticks = 0;
    // A named std::function lets the action schedule itself again.
    std::function<void()> tick = [&] {
        ++ticks;
        schedule(1h, tick);
    };
    schedule(1h, tick);
    schedule(2h, [&] { ++ticks; });

    // Two actions were pending, so ticks is 2. The clock ends at the later due time, 2h, and the
    // tick that was rearmed on the way stays as the one pending entry.
    scheduler.fireAll();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(scheduler.now(), 2h);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST(ManualScheduler, CancelFunctionsOutliveTheScheduler)
{
    CancelFunction cancel;
    ScheduleFunction schedule;
    {
        ManualScheduler scheduler;
        schedule = scheduler.scheduleFunction();
        cancel = schedule(1s, [] { });
    }
    // Both functions are used after the scheduler is destroyed, so they must not depend on it
    // being alive.
    cancel();
    auto late = schedule(1s, [] { });
    late();
}

TEST(ManualScheduler, RunsAnActionAtItsDueTimeAndNotBefore)
{
    ManualScheduler scheduler;
    auto schedule = scheduler.scheduleFunction();
    int runs = 0;
    auto cancel = schedule(1s, [&] { ++runs; });
    // The due time itself counts: 999ms is too early, and 999 + 1 = 1000ms is enough.
    scheduler.advance(999ms);
    EXPECT_EQ(runs, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(runs, 1);
}
