/*
 * Checks a launch that is held back until its readiness task completes or 200 ms pass on a manual
 * clock, whichever comes first. Requests offered in the meantime are kept and run in order after
 * the launch. Whatever runs adds its name to one list, so a wrong order or a second launch shows
 * there. Readiness takes effect only when the main loop runs, and the limit only when the
 * scheduler is advanced.
 */
#include "app/LaunchWait.h"
#include "site/Completion.h"
#include "support/MainLoop.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// A launch whose readiness the test completes by hand, on a manual clock;
// every step of the launch and of the requests is written to `steps`.
struct LaunchWaitFixture : ::testing::Test {
    ManualScheduler scheduler;
    Completion ready;
    std::vector<std::string> steps;
    LaunchWait wait;

    void start(bool somethingToWaitFor = true)
    {
        std::function<Task<void>()> readiness;
        // Left empty, the function tells the wait that there is nothing to wait for.
        if (somethingToWaitFor)
            readiness = [this] { return ready.wait(); };
        wait.start(readiness, 200ms, scheduler.scheduleFunction(), [this] { steps.push_back("launch"); });
    }
    bool request(std::string name)
    {
        std::function<void()> step = [this, name] { steps.push_back(name); };
        return wait.hold(step);
    }
};

} // namespace

TEST_F(LaunchWaitFixture, ReadinessLaunchesOnceAndTheHeldRequestsFollowInOrder)
{
    start();
    EXPECT_TRUE(wait.isWaiting());
    EXPECT_TRUE(request("second launch"));
    EXPECT_TRUE(request("open"));
    // Runs what is already queued, so that a launch started too early would show in steps.
    ASSERT_TRUE(runQueuedWork());
    EXPECT_TRUE(steps.empty()) << "nothing runs before the lists are ready";

    ready.complete();
    ASSERT_TRUE(runMainLoopUntil([&] { return !wait.isWaiting(); }));
    EXPECT_EQ(steps, (std::vector<std::string> { "launch", "second launch", "open" }));
    // The limit passing later launches nothing again.
    scheduler.advance(1s);
    EXPECT_EQ(steps.size(), 3u);
    EXPECT_FALSE(request("later"));
}

TEST_F(LaunchWaitFixture, TheLimitLaunchesWithoutTheListsAndTheirReadinessLaterDoesNothing)
{
    start();
    EXPECT_TRUE(request("open"));
    // One millisecond short of the limit; the next advance reaches exactly 200 ms.
    scheduler.advance(199ms);
    EXPECT_TRUE(steps.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(steps, (std::vector<std::string> { "launch", "open" }));

    ready.complete();
    ASSERT_TRUE(runQueuedWork());
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(LaunchWaitFixture, NothingToWaitForLaunchesAtOnceAndHoldsNoRequest)
{
    start(false);
    EXPECT_EQ(steps, (std::vector<std::string> { "launch" }));
    EXPECT_FALSE(request("open"));
    // No timer for the limit may stay behind after an immediate launch.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
