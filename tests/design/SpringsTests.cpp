/*
 * Checks the springs in two steps: the conversion of response time and damping into physical
 * parameters, then a value driven by a spring on a shown widget. The widget tests collect what the
 * value's callback receives and run the main loop until the motion ends. Reduced motion is
 * simulated through GTK's own animation setting, which outlives a single test, so the fixture
 * turns it on again afterwards.
 */
#include "DesignFixture.h"

#include "design/SpringValue.h"
#include "design/Springs.h"

#include <gtkmm/box.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tavro {
namespace {

using testing::DesignWidgetTest;

TEST(Springs, ResponseAndDampingBecomeUnitMassStiffness)
{
    struct Row {
        const char* name;
        SharedAnimations::Spring spring;
        double dampingRatio;
        double stiffness;
    };
    const double twoPi = 2 * std::numbers::pi;
    // For a unit mass the stiffness is the square of the angular frequency, 2π divided by the
    // response. The damping ratio passes through unchanged.
    const Row rows[] = {
        { "quick", SharedAnimations::quickSpring, 0.86, std::pow(twoPi / 0.22, 2) },
        { "settle", SharedAnimations::settleSpring, 1.0, std::pow(twoPi / 0.18, 2) },
        { "soft", SharedAnimations::softSpring, 1.0, std::pow(twoPi / 0.32, 2) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpringParameters parameters = springParameters(row.spring);
        EXPECT_EQ(parameters.mass, 1.0);
        EXPECT_EQ(parameters.dampingRatio, row.dampingRatio);
        EXPECT_NEAR(parameters.stiffness, row.stiffness, 1e-9);
    }
    // A literal value alongside the formula: 2π / 0.18 is about 34.907, and its square about
    // 1218.47.
    EXPECT_NEAR(springParameters(SharedAnimations::settleSpring).stiffness, 1218.469679, 1e-6);
}

class SpringValueTest : public DesignWidgetTest {
protected:
    void TearDown() override
    {
        // Without this, a test that turned animations off would make the springs of later tests
        // jump.
        setAnimations(true);
        DesignWidgetTest::TearDown();
    }
    static void setAnimations(bool enabled)
    {
        // GTK has no default settings without a display, and TearDown runs even when SetUp skipped
        // the test.
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_set(settings, "gtk-enable-animations", enabled, nullptr);
    }

    // Runs a spring from 0 to 100 on a shown widget and records every value.
    std::vector<double> record(const SharedAnimations::Spring& spring)
    {
        auto* box = Gtk::make_managed<Gtk::Box>();
        window->set_child(*box);
        present();
        std::vector<double> values;
        // Declared after the vector its callback writes to, so it is destroyed first.
        SpringValue value(*box, 0, [&](double v) { values.push_back(v); });
        value.animateTo(100, spring);
        // An ASSERT cannot be used here because it returns without a value, and this function
        // returns a vector.
        EXPECT_TRUE(runMainLoopUntil([&] { return !value.isAnimating(); }));
        EXPECT_EQ(value.value(), 100);
        return values;
    }
};

TEST_F(SpringValueTest, CriticallyDampedSpringsNeverOvershootWhileQuickSpringDoes)
{
    std::vector<double> settle = record(SharedAnimations::settleSpring);
    // A value that jumped would be recorded once and pass the loop below, so several values are
    // required as proof of motion.
    ASSERT_GT(settle.size(), 3u);
    for (double v : settle)
        EXPECT_LE(v, 100.0 + 1e-9);

    std::vector<double> quick = record(SharedAnimations::quickSpring);
    ASSERT_GT(quick.size(), 3u);
    // A damping ratio of 0.86 is below critical. Starting from rest, such a spring peaks about
    // 0.5% beyond its target, here near 100.5.
    EXPECT_GT(*std::max_element(quick.begin(), quick.end()), 100.0);
}

TEST_F(SpringValueTest, UnderReduceMotionTheValueJumps)
{
    setAnimations(false);
    auto* box = Gtk::make_managed<Gtk::Box>();
    window->set_child(*box);
    present();
    EXPECT_TRUE(reduceMotion(*box));
    int changes = 0;
    SpringValue value(*box, 0, [&](double) { ++changes; });
    value.animateTo(1, SharedAnimations::quickSpring);
    EXPECT_EQ(value.value(), 1);
    EXPECT_FALSE(value.isAnimating());
    // The jump happens inside animateTo, without the main loop, and still reports its one change.
    EXPECT_EQ(changes, 1);
}

TEST_F(SpringValueTest, ARetargetStartsFromWhereTheMotionIs)
{
    auto* box = Gtk::make_managed<Gtk::Box>();
    window->set_child(*box);
    present();
    std::vector<double> values;
    SpringValue value(*box, 0, [&](double v) { values.push_back(v); });
    value.animateTo(100, SharedAnimations::softSpring);
    ASSERT_TRUE(runMainLoopUntil([&] { return value.value() > 20; }));
    double turnedAt = value.value();
    // Recording goes on in the same vector, so this count is the index of the first value after
    // the turn.
    std::size_t before = values.size();
    value.animateTo(0, SharedAnimations::softSpring);
    ASSERT_TRUE(runMainLoopUntil([&] { return !value.isAnimating(); }));
    // No jump back to either end: the first value after the turn is near
    // where the motion was.
    ASSERT_GT(values.size(), before);
    EXPECT_NEAR(values[before], turnedAt, 25);
    EXPECT_EQ(value.value(), 0);

    value.jumpTo(5);
    EXPECT_EQ(value.value(), 5);
    EXPECT_EQ(value.target(), 5);
}

} // namespace
} // namespace tavro
