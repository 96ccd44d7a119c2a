/*
 * Checks how a swipe position becomes a backdrop colour. A position first picks two neighbouring
 * themes and a fraction, and that blend then gives either one mixed colour or a mixed set of
 * gradient stops. Further tests cover the observable that holds the current blend and the wash
 * whose stops can be flattened to numbers for animation. The theme constants are shared by the
 * blend and swipe tests, and most expectations are built from them rather than from literal
 * colours.
 */
#include "design/BackdropWash.h"
#include "design/KitColor.h"
#include "design/SpaceColorBlend.h"
#include "design/SpaceSwipeColor.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tavro {
namespace {

using enum SpaceColor::Case;

const SpaceTheme first { { sunset, rose }, 80 };
const SpaceTheme second { { sky }, 60 };
const SpaceTheme third { { graphite, teal }, 100 };
// A position is an index into this list: 1 is the second theme, and 1.25 is a quarter of the way
// from the second to the third.
const std::vector<SpaceTheme> three { first, second, third };

TEST(SpaceColorBlend, AtPositionPicksThePagesAroundThePosition)
{
    struct Row {
        const char* name;
        double position;
        SpaceTheme from;
        SpaceTheme to;
        double fraction;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 1.25 splits into index 1 and fraction 0.25. From the last index onward both sides are the
    // last theme, while a negative position is held at 0 and still names the second theme as its
    // neighbour. Infinity does not count as past the end: like NaN, it falls back to the first
    // theme on both sides.
    const Row rows[] = {
        { "between the second and third", 1.25, second, third, 0.25 },
        { "on the last page", 2, third, third, 0 },
        { "past the last page", 7, third, third, 0 },
        { "before the first page", -0.3, first, second, 0 },
        { "on the first page", 0, first, second, 0 },
        { "infinite", inf, first, first, 0 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), first, first, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto blend = SpaceColorBlend::atPosition(row.position, three);
        ASSERT_TRUE(blend);
        EXPECT_EQ(blend->from, row.from);
        EXPECT_EQ(blend->to, row.to);
        EXPECT_DOUBLE_EQ(blend->fraction, row.fraction);
    }
}

TEST(SpaceColorBlend, AtPositionOverOneOrNoThemes)
{
    auto one = SpaceColorBlend::atPosition(0.7, std::vector<SpaceTheme> { second });
    ASSERT_TRUE(one);
    // With a single theme there is no neighbour, so it stands on both sides and the 0.7 is
    // dropped. An empty list has nothing to show and gives no blend.
    EXPECT_EQ(*one, (SpaceColorBlend { second, second, 0 }));
    EXPECT_FALSE(SpaceColorBlend::atPosition(0.7, std::vector<SpaceTheme> {}));
}

TEST(SpaceColorBlend, ResolveMixesOnlyTheFirstColoursInSinglePrecision)
{
    const KitRGBA sunsetColor = KitRGBA::opaque(SpaceColor(sunset).color());
    const KitRGBA skyColor = KitRGBA::opaque(SpaceColor(sky).color());
    // Rounding to float and back gives the expected value the same lost digits as the mix, so
    // exact comparison works.
    auto asFloat = [](double value) { return static_cast<double>(static_cast<float>(value)); };

    KitRGBA atStart = SpaceColorBlend { first, second, 0 }.resolve();
    EXPECT_EQ(atStart.red, asFloat(sunsetColor.red));
    EXPECT_EQ(atStart.alpha, 1);
    KitRGBA atEnd = SpaceColorBlend { first, second, 1 }.resolve();
    EXPECT_EQ(atEnd.blue, asFloat(skyColor.blue));

    KitRGBA quarter = SpaceColorBlend { first, second, 0.25 }.resolve();
    float a = static_cast<float>(sunsetColor.green);
    float b = static_cast<float>(skyColor.green);
    // The order of operations and the 0.25f literal matter: a double literal would carry out the
    // multiplication and sum in double and could differ in the last digits.
    EXPECT_EQ(quarter.green, static_cast<double>(a + (b - a) * 0.25f));

    // Same first colour, different strengths and second colours: no change.
    SpaceTheme sunsetQuiet { { sunset }, 25 };
    for (double fraction : { 0.0, 0.3, 0.9 }) {
        SCOPED_TRACE(fraction);
        KitRGBA same = SpaceColorBlend { first, sunsetQuiet, fraction }.resolve();
        EXPECT_EQ(same.red, asFloat(sunsetColor.red));
        EXPECT_EQ(same.green, asFloat(sunsetColor.green));
    }
}

TEST(SpaceColorBlend, StopsLieBetweenBothThemesStops)
{
    const GlassFloor::RGB base = KitColor::floor.rgb();
    ThemeStops stops = SpaceColorBlend { first, third, 0.25 }.stops();
    // Each theme works out its stops over the same floor first and the mix comes after, a quarter
    // of the way from first to third.
    EXPECT_EQ(stops, ThemeStops::mix(first.stops(base), third.stops(base), 0.25));
}

TEST(SpaceSwipeColor, NotifiesOnlyWhenTheBlendChanges)
{
    SpaceSwipeColor swipe;
    EXPECT_FALSE(swipe.blend.get());
    int notified = 0;
    swipe.blend.changed.connect([&] { ++notified; });

    swipe.blend.set(std::nullopt); // none over none
    EXPECT_EQ(notified, 0);
    swipe.blend.set(SpaceColorBlend { first, second, 0.5 });
    EXPECT_EQ(notified, 1);
    swipe.blend.set(SpaceColorBlend { first, second, 0.5 }); // the same position reported twice
    EXPECT_EQ(notified, 1);
    // Both themes are unchanged here; a different fraction alone is enough to notify.
    swipe.blend.set(SpaceColorBlend { first, second, 0.6 });
    EXPECT_EQ(notified, 2);
    swipe.blend.set(std::nullopt);
    EXPECT_EQ(notified, 3);
}

TEST(BackdropWash, AnimatableDataRoundTripsInComponentOrder)
{
    BackdropWash wash { ThemeStops { { 0.1, 0.2, 0.3 }, { 0.4, 0.5, 0.6 }, { 0.7, 0.8, 0.9 } } };
    BackdropWash::AnimatableData data = wash.animatableData();
    // The numbers run stop by stop, with red, green and blue inside each, so 0.4 is the middle
    // stop's red. Reading them back has to use the same order or channels would swap places during
    // an animation.
    EXPECT_EQ(data, (BackdropWash::AnimatableData { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9 }));
    EXPECT_EQ(BackdropWash::fromAnimatableData(data), wash);

    BackdropWash black { ThemeStops {} };
    BackdropWash half = BackdropWash::interpolate(black, wash, 0.5);
    // Halfway from 0 to the middle green of 0.5.
    EXPECT_DOUBLE_EQ(half.stops.middle.green, 0.25);
    // A spring's overshoot carries through instead of clamping.
    BackdropWash overshoot = BackdropWash::interpolate(black, wash, 1.1);
    // 0.9 * 1.1 is 0.99, past the end value; clamping the fraction to 1 would give 0.9.
    EXPECT_NEAR(overshoot.stops.last.blue, 0.99, 1e-12);
}

} // namespace
} // namespace tavro
