// The edge autoscroll: its speed in the bands at the list's edges, and steps
// that follow the pointer, stop at the ends and tell the page after each one.
#include "sidebar/EdgeAutoscroller.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

TEST(EdgeAutoscrollerTest, SpeedGrowsTowardsTheEdgesOfALongEnoughList)
{
    struct Case {
        double y, viewport, expected;
    } cases[] = {
        { 0, 56, 0 }, // no taller than two bands
        { 0, 57, -12 },
        { -40, 300, -12 },
        { 7, 300, -9 },
        { 14, 300, -6 },
        { 28, 300, 0 },
        { 150, 300, 0 },
        { 272, 300, 0 },
        { 286, 300, 6 },
        { 300, 300, 12 },
        { 900, 300, 12 },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.y << " in " << row.viewport);
        EXPECT_DOUBLE_EQ(EdgeAutoscroller::speed(row.y, row.viewport), row.expected);
    }
}

class EdgeAutoscrollerStepsTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    ListScroll scroll { 0, 300, 800 };
    int steps = 0;
    std::shared_ptr<EdgeAutoscroller> autoscroller = std::make_shared<EdgeAutoscroller>(
        scheduler.scheduleFunction(), [this] { return scroll; }, [this](double y) { scroll.offset = y; },
        [this] { ++steps; });
};

TEST_F(EdgeAutoscrollerStepsTest, ARestingPointerScrollsToTheEndAndStops)
{
    autoscroller->pointerY = 300;
    autoscroller->schedule();
    EXPECT_TRUE(autoscroller->isStepPending());
    EXPECT_EQ(scroll.offset, 0); // planning does not scroll

    scroll.offset = 483;
    scheduler.advance(EdgeAutoscroller::stepDelay);
    EXPECT_EQ(scroll.offset, 495);
    scheduler.advance(EdgeAutoscroller::stepDelay);
    EXPECT_EQ(scroll.offset, 500); // only to the end
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(autoscroller->isStepPending());

    // At the end with the pointer in the bottom band nothing is planned; the
    // top band scrolls back.
    autoscroller->schedule();
    EXPECT_FALSE(autoscroller->isStepPending());
    autoscroller->pointerY = 7;
    autoscroller->schedule();
    scheduler.advance(EdgeAutoscroller::stepDelay);
    EXPECT_EQ(scroll.offset, 491);
}

TEST_F(EdgeAutoscrollerStepsTest, StopCancelsThePendingStepAndShortContentNeverScrolls)
{
    autoscroller->pointerY = 299;
    autoscroller->schedule();
    autoscroller->stop();
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(scroll.offset, 0);
    EXPECT_EQ(steps, 0);

    scroll = { 0, 300, 200 };
    autoscroller->pointerY = 299;
    autoscroller->schedule();
    EXPECT_FALSE(autoscroller->isStepPending());

    // A step that finds the autoscroller gone does nothing.
    scroll = { 0, 300, 800 };
    autoscroller->schedule();
    autoscroller.reset();
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(scroll.offset, 0);
}

} // namespace
