#include "support/ManualScheduler.h"
#include "store/DelayTimer.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavro;
using namespace std::chrono_literals;

// The standard timer runs on the real main loop: each test schedules a later
// marker and runs the loop until it fires, so "never ran" is shown by order,
// never by waiting.

TEST(DelayTimer, ZeroDelayRunsOnALaterTurnNeverInsideTheCall)
{
    auto timer = DelayTimer::standard();
    bool ran = false;
    auto cancel = timer.schedule(0ns, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runMainLoopUntil([&] { return ran; }));
}

TEST(DelayTimer, CancelRightAfterSchedulingMeansNever)
{
    auto timer = DelayTimer::standard();
    bool cancelledRan = false, marker = false;
    auto cancel = timer.schedule(0ns, [&] { cancelledRan = true; });
    cancel();
    auto cancelMarker = timer.schedule(10ms, [&] { marker = true; });

    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(DelayTimer, CancelAfterTheActionRanChangesNothing)
{
    auto timer = DelayTimer::standard();
    int runs = 0;
    auto cancel = timer.schedule(0ns, [&] { ++runs; });
    ASSERT_TRUE(runMainLoopUntil([&] { return runs == 1; }));
    cancel();
    cancel();
    bool marker = false;
    auto cancelMarker = timer.schedule(5ms, [&] { marker = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_EQ(runs, 1);
}

TEST(DelayTimer, TwoSchedulesBothRunEachAfterItsOwnDuration)
{
    auto timer = DelayTimer::standard();
    std::vector<std::pair<std::string, Duration>> ran;
    Duration start = continuousNow();
    // Neither cancel function is called, and dropping one does not cancel.
    auto cancelLong = timer.schedule(40ms, [&] { ran.emplace_back("long", continuousNow() - start); });
    timer.schedule(10ms, [&] { ran.emplace_back("short", continuousNow() - start); });

    ASSERT_TRUE(runMainLoopUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran[0].first, "short");
    EXPECT_GE(ran[0].second, 10ms);
    EXPECT_EQ(ran[1].first, "long");
    EXPECT_GE(ran[1].second, 40ms);
}

TEST(DelayTimer, RunsOnTheScheduleItWasGiven)
{
    ManualScheduler scheduler;
    DelayTimer timer { scheduler.scheduleFunction() };
    int runs = 0;
    auto cancel = timer.schedule(1s, [&] { ++runs; });
    scheduler.advance(999ms);
    EXPECT_EQ(runs, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(runs, 1);
}
