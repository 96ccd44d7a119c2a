/*
 * Checks how a space theme, a list of colours with a strength, is written as text, read back,
 * brought within its limits, edited and turned into three gradient stops. Themes built with braces
 * skip the limits, so text() and stops() are also tried on values that normalized() would change.
 * Reading clamps a number outside 25 to 100 but replaces the whole theme when any part is
 * unreadable. The stop tests work out their expected colours with a separate mixing function and
 * compare them with a small tolerance, while the colour tables and texts must match exactly.
 */
#include "store/SpaceColor.h"
#include "store/SpaceTheme.h"
#include "store/ThemeStops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro {
namespace {

using Colors = std::vector<SpaceColor>;
using enum SpaceColor::Case;

// The colour that themes are mixed into, with channels from 0 to 1. Blue differs from the other
// two, so mixing a channel with the wrong part of the base can show.
constexpr GlassFloor::RGB darkBase { 0.09, 0.09, 0.105 };

// Compares channel by channel with a tolerance, because the same mix worked out in another order
// of operations can differ in the last bits. EXPECT lets all three channels report.
void expectNear(const GlassFloor::RGB& actual, const GlassFloor::RGB& expected)
{
    EXPECT_NEAR(actual.red, expected.red, 1e-12);
    EXPECT_NEAR(actual.green, expected.green, 1e-12);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-12);
}

// Each stop has its own block because a SCOPED_TRACE lasts to the end of its scope. Without the
// blocks, a failure in the last stop would also carry the labels of the first two.
void expectNear(const ThemeStops& actual, const ThemeStops& expected)
{
    {
        SCOPED_TRACE("first");
        expectNear(actual.first, expected.first);
    }
    {
        SCOPED_TRACE("middle");
        expectNear(actual.middle, expected.middle);
    }
    {
        SCOPED_TRACE("last");
        expectNear(actual.last, expected.last);
    }
}

TEST(SpaceColor, RawValuesReadBackExactlyAndNothingElseReads)
{
    std::vector<std::string> names;
    // Collects the names in the order of allCases() while checking that each reads back to its own
    // colour.
    for (SpaceColor color : SpaceColor::allCases()) {
        names.emplace_back(color.rawValue());
        EXPECT_EQ(SpaceColor::fromRawValue(color.rawValue()), color);
    }
    // Pins the order as well as the spelling. The spelling is part of the text form of a theme, so
    // changing a name would make texts written with it unreadable.
    EXPECT_EQ(names,
        (std::vector<std::string> { "sunset", "amber", "sage", "teal", "sky", "indigo", "lilac", "rose", "graphite" }));

    // Matching is exact: no folding of case, no trimming, and no colour for an empty text.
    for (const char* text : { "Sunset", "ROSE", " sky", "sky ", "", "grey" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SpaceColor::fromRawValue(text));
    }
}

TEST(SpaceColor, DisplayNamesAndColoursMatchTheirCase)
{
    EXPECT_EQ(SpaceColor(sunset).displayName(), "Sunset");
    EXPECT_EQ(SpaceColor(graphite).displayName(), "Graphite");
    // Exact equality works here because the channels are plain decimals and not results of a
    // calculation.
    EXPECT_EQ(SpaceColor(sky).color(), (GlassFloor::RGB { 0.56, 0.77, 0.95 }));
    // The stop colours are given in bytes; the table must not be off by a row.
    expectNear(SpaceColor(rose).stopColor(), { 114 / 255.0, 52 / 255.0, 75 / 255.0 });
    // A second row, away from rose in the table, catches a shift that affects only part of it.
    expectNear(SpaceColor(indigo).stopColor(), { 63 / 255.0, 63 / 255.0, 135 / 255.0 });
}

// text() writes the fields as they stand, without clamping or dropping repeats. So not every
// output reads back to the same theme: "@80" has no colours and fromText() turns it into sunset at
// 80.
TEST(SpaceTheme, TextIsWrittenAsTheThemeIs)
{
    struct Row {
        const char* name;
        SpaceTheme theme;
        const char* expected;
    };
    const Row rows[] = {
        { "two colours", { { sunset, rose }, 80 }, "sunset+rose@80" },
        { "one colour", { { graphite }, 25 }, "graphite@25" },
        { "no colours", { {}, 80 }, "@80" },
        { "not normalised first", { { sky, sky, teal, rose }, 7 }, "sky+sky+teal+rose@7" },
        { "negative keeps its sign", { { lilac }, -7 }, "lilac@-7" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.theme.text(), row.expected);
    }
    EXPECT_EQ(SpaceTheme::standard().text(), "sunset+rose@80");
}

// Two kinds of bad input are kept apart. A readable value out of range is corrected in place, so
// "lilac@10" stays lilac and becomes 25. An unreadable piece discards everything, so
// "amber+grey@60" loses both amber and the 60.
TEST(SpaceTheme, FromTextReadsWrittenFormsAndFallsBackOnAnythingElse)
{
    struct Row {
        const char* text;
        Colors colors;
        int strength;
        const char* reason;
    };
    // The integer limits show the border between the two: 9223372036854775807 still fits in 64
    // bits and clamps to 100, while one more cannot be read and gives sunset at 80. Repeats drop
    // and a fourth colour is cut off without making the text unreadable.
    const Row rows[] = {
        { "sunset+rose@80", { sunset, rose }, 80, "the written form" },
        { "rose", { rose }, 80, "no strength means 80" },
        { "teal+sky+indigo@55", { teal, sky, indigo }, 55, "three colours" },
        { "sky+sky+teal@50", { sky, teal }, 50, "repeats drop" },
        { "sky+teal+rose+amber@50", { sky, teal, rose }, 50, "beyond three drop" },
        { "lilac@10", { lilac }, 25, "low strength clamps" },
        { "lilac@+300", { lilac }, 100, "plus sign and high strength" },
        { "lilac@-7", { lilac }, 25, "negative strength clamps" },
        { "lilac@0080", { lilac }, 80, "leading zeros" },
        { "lilac@9223372036854775807", { lilac }, 100, "largest integer clamps" },
        { "lilac@-9223372036854775808", { lilac }, 25, "smallest integer clamps" },
        // Everything below is unreadable and gives sunset at 80.
        { "rose@", { sunset }, 80, "empty strength" },
        { "rose@abc", { sunset }, 80, "letters for strength" },
        { "rose@@80", { sunset }, 80, "three pieces" },
        { "rose@80@", { sunset }, 80, "trailing @" },
        { "rose@8 0", { sunset }, 80, "space inside the number" },
        { "rose@ 80", { sunset }, 80, "leading space" },
        { "rose@80.0", { sunset }, 80, "not an integer" },
        { "rose@+", { sunset }, 80, "sign without digits" },
        { "rose@+-5", { sunset }, 80, "two signs" },
        { "rose@9223372036854775808", { sunset }, 80, "beyond the integer range" },
        { "sunset+Rose@80", { sunset }, 80, "case matters" },
        { "sunset++rose@80", { sunset }, 80, "empty colour between" },
        { "sunset+@80", { sunset }, 80, "empty colour at the end" },
        { "amber+grey@60", { sunset }, 80, "one unknown colour spoils the whole text" },
        { "", { sunset }, 80, "empty text" },
        { "@80", { sunset }, 80, "no colours" },
    };
    for (const Row& row : rows) {
        // The reason is added because the text alone says little for some rows, such as the empty
        // one.
        SCOPED_TRACE(std::string(row.text) + " (" + row.reason + ")");
        SpaceTheme theme = SpaceTheme::fromText(row.text);
        EXPECT_EQ(theme.colors, row.colors);
        EXPECT_EQ(theme.strength, row.strength);
    }
}

TEST(SpaceTheme, ReadingTheWrittenTextGivesTheSameTheme)
{
    for (const SpaceTheme::Preset& preset : SpaceTheme::presets()) {
        // Both limits and a value between them. A strength outside 25 to 100 would be clamped on
        // reading and could not come back the same. The presets must likewise hold one to three
        // distinct colours.
        for (int strength : { 25, 63, 100 }) {
            SpaceTheme theme { preset.colors, strength };
            SCOPED_TRACE(theme.text());
            EXPECT_EQ(SpaceTheme::fromText(theme.text()), theme);
        }
    }
}

// The invariant is one to three distinct colours in their given order, and a strength from 25 to
// 100.
TEST(SpaceTheme, NormalizedKeepsTheInvariant)
{
    struct Row {
        const char* name;
        Colors colors;
        // Wider than the int it ends up in, so that clamping has to come before narrowing.
        // 4294967296 + 50 cut to 32 bits would be 50, which looks valid, but the right result is
        // 100.
        std::int64_t strength;
        Colors expectedColors;
        int expectedStrength;
    };
    // Repeats must go before the list is cut to three. From sky, rose, sky, rose, amber the result
    // is sky, rose, amber; cutting first would leave only sky and rose.
    const Row rows[] = {
        { "already sound", { rose, sky }, 60, { rose, sky }, 60 },
        { "order kept, repeats drop", { sky, rose, sky, rose, amber }, 60, { sky, rose, amber }, 60 },
        { "first three distinct", { sage, teal, sky, lilac }, 60, { sage, teal, sky }, 60 },
        { "no colours means sunset", {}, 60, { sunset }, 60 },
        { "edges stay", { teal }, 25, { teal }, 25 },
        { "top edge stays", { teal }, 100, { teal }, 100 },
        { "below clamps", { teal }, 24, { teal }, 25 },
        { "above clamps", { teal }, 101, { teal }, 100 },
        { "huge does not wrap", { teal }, 4294967296 + 50, { teal }, 100 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpaceTheme theme = SpaceTheme::normalized(row.colors, row.strength);
        EXPECT_EQ(theme.colors, row.expectedColors);
        EXPECT_EQ(theme.strength, row.expectedStrength);
    }
}

// toggle() keeps the same limits on the list as normalized() but makes room at the other end: a
// fourth colour pushes out the oldest, whereas normalized() drops the colours after the third.
// Removing the only colour does nothing, so the list never becomes empty.
TEST(SpaceTheme, ToggleAddsAtTheEndAndRemovesButKeepsTheLastColour)
{
    struct Row {
        const char* name;
        Colors colors;
        SpaceColor toggled;
        Colors expected;
    };
    const Row rows[] = {
        { "adds at the end", { sunset }, rose, { sunset, rose } },
        { "a fourth pushes out the first", { sunset, rose, lilac }, amber, { rose, lilac, amber } },
        { "the only colour stays", { sunset }, sunset, { sunset } },
        { "removes from two", { sunset, rose }, rose, { sunset } },
        { "removes from the middle of three", { sunset, rose, lilac }, rose, { sunset, lilac } },
        { "removes the first", { sunset, rose, lilac }, sunset, { rose, lilac } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A strength other than the usual 80 shows that toggling leaves it alone and does not
        // reset it.
        SpaceTheme theme { row.colors, 70 };
        theme.toggle(row.toggled);
        EXPECT_EQ(theme.colors, row.expected);
        EXPECT_EQ(theme.strength, 70);
    }
}

TEST(SpaceTheme, PresetsAreEightAndMatchOnlyTheExactList)
{
    std::vector<std::string> names;
    for (const SpaceTheme::Preset& preset : SpaceTheme::presets()) {
        names.push_back(preset.name);
        // Each preset must find itself by its colours, which also means that no two different
        // presets can share a list.
        auto match = SpaceTheme::matchingPreset(preset.colors);
        ASSERT_TRUE(match);
        EXPECT_EQ(*match, preset);
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "Sunset", "Dusk", "Ember", "Meadow", "Lagoon", "Orchid", "Aurora", "Graphite" }));

    // The lookup needs colours only, so a theme matches its preset at any strength.
    EXPECT_EQ(SpaceTheme::matchingPreset(Colors { sage, sky, lilac })->name, "Aurora");
    EXPECT_EQ(SpaceTheme::matchingPreset(SpaceTheme::standard().colors)->name, "Sunset");
    // Near misses: the same colours in another order, a list cut short, a list with one colour
    // more, and no colours. Order counts because it decides which stop a colour gets.
    for (const Colors& colors : { Colors { sky, sage, lilac }, Colors { rose, sunset }, Colors { sunset },
             Colors { sunset, rose, lilac }, Colors {} }) {
        EXPECT_FALSE(SpaceTheme::matchingPreset(colors)) << SpaceTheme { colors, 80 }.text();
    }
}

// standard() has two colours and fallback() one, at the same strength. The fallback has the same
// value that fromText() gives for unreadable text, so the two must stay distinct for that case to
// be recognisable.
TEST(SpaceTheme, SharedThemes)
{
    EXPECT_EQ(SpaceTheme::standard(), (SpaceTheme { { sunset, rose }, 80 }));
    EXPECT_EQ(SpaceTheme::fallback(), (SpaceTheme { { sunset }, 80 }));
    EXPECT_NE(SpaceTheme::standard(), SpaceTheme::fallback());
}

// Each colour is first mixed into the base by strength / 100, and the three stops are then filled
// from the results. Two colours leave the middle to be worked out, and one colour also fades its
// last stop towards the base.
TEST(SpaceTheme, StopsMixEachColourIntoTheBase)
{
    const GlassFloor::RGB sunsetStop = SpaceColor(sunset).stopColor();
    const GlassFloor::RGB roseStop = SpaceColor(rose).stopColor();
    const GlassFloor::RGB lilacStop = SpaceColor(lilac).stopColor();
    // Gives a at t = 0 and b at t = 1. It does not limit t, so the rows with strengths of -40 and
    // 250 rely on stops() to do the clamping.
    auto lerp = [](const GlassFloor::RGB& a, const GlassFloor::RGB& b, double t) {
        return GlassFloor::RGB { a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
            a.blue + (b.blue - a.blue) * t };
    };

    struct Row {
        const char* name;
        SpaceTheme theme;
        ThemeStops expected;
    };
    // Here the strength is limited to 0 to 100, not 25 to 100, since these themes were never
    // normalised. For sunset and rose at 80, the first red is 0.09 + (105 / 255 - 0.09) * 0.8,
    // about 0.347, the last about 0.376, and the middle lies halfway at about 0.362.
    const Row rows[] = {
        { "one colour: last is forty per cent back to the base", { { sunset }, 100 },
            { sunsetStop, sunsetStop, lerp(sunsetStop, darkBase, 0.4) } },
        { "strength 0 is the plain base", { { sunset, rose }, 0 }, { darkBase, darkBase, darkBase } },
        { "negative strength is the plain base", { { sunset }, -40 }, { darkBase, darkBase, darkBase } },
        { "above 100 stays the stop colour", { { sunset, rose }, 250 },
            { sunsetStop, lerp(sunsetStop, roseStop, 0.5), roseStop } },
        { "two colours: middle halfway", { { sunset, rose }, 80 },
            { lerp(darkBase, sunsetStop, 0.8), lerp(lerp(darkBase, sunsetStop, 0.8), lerp(darkBase, roseStop, 0.8), 0.5),
                lerp(darkBase, roseStop, 0.8) } },
        { "three colours in order", { { lilac, rose, sunset }, 50 },
            { lerp(darkBase, lilacStop, 0.5), lerp(darkBase, roseStop, 0.5), lerp(darkBase, sunsetStop, 0.5) } },
        { "no colours is the plain base", { {}, 80 }, { darkBase, darkBase, darkBase } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The base is an argument, not part of the theme, so one theme can be drawn over different
        // bases.
        expectNear(row.theme.stops(darkBase), row.expected);
    }

    // Spot-check one channel by hand so that the helper above cannot hide a shared mistake.
    const SpaceTheme sunsetAlone { { sunset }, 100 };
    // 105 is sunset's red stop in bytes. Sixty per cent of 105 / 255 is about 0.247 and forty per
    // cent of 0.09 is 0.036, together about 0.283.
    EXPECT_NEAR(sunsetAlone.stops(darkBase).last.red, 0.6 * 105 / 255.0 + 0.4 * 0.09, 1e-12);
}

TEST(ThemeStops, MixMovesEveryChannelByTheFractionAndStopsAtTheEnds)
{
    // The pairs include channels that rise, fall and stay the same: at a quarter of the way, the
    // first green goes from 0.2 to 0.3, the last green from 0.4 down to 0.3, and the first blue
    // stays 0.4.
    const ThemeStops a { { 0.0, 0.2, 0.4 }, { 0.1, 0.3, 0.5 }, { 0.2, 0.4, 0.6 } };
    const ThemeStops b { { 1.0, 0.6, 0.4 }, { 0.5, 0.7, 0.9 }, { 0.6, 0.0, 1.0 } };

    expectNear(ThemeStops::mix(a, b, 0.25),
        { { 0.25, 0.3, 0.4 }, { 0.2, 0.4, 0.6 }, { 0.3, 0.3, 0.7 } });
    // The ends are compared exactly, not with the tolerance. Computing a + (b - a) * 1 may miss b
    // in the last bit, so a fraction at or beyond an end must give that end itself.
    EXPECT_EQ(ThemeStops::mix(a, b, 0), a);
    EXPECT_EQ(ThemeStops::mix(a, b, -0.5), a);
    EXPECT_EQ(ThemeStops::mix(a, b, 1), b);
    EXPECT_EQ(ThemeStops::mix(a, b, 1.5), b);
}

} // namespace
} // namespace tavro
