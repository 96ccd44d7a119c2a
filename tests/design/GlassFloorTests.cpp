/*
 * Checks the arithmetic that decides how opaque the interface's floors must be for text to stay
 * readable over theme colours. Luminance, contrast and mixing are tested first, then the theme
 * colour lists and gradients that supply the brightest backdrop, then the opacities found by
 * searching against it. The last tests cover the searches' end values and the layers of fills and
 * texts that the legibility check goes through.
 */
#include "design/GlassFloor.h"
#include "design/KitColor.h"

#include <gtest/gtest.h>

#include <vector>
#include <cmath>

namespace tavro {
namespace {

using namespace GlassFloor;
using enum SpaceColor::Case;

TEST(GlassFloorMaths, RelativeLuminanceFollowsWcag)
{
    struct Row {
        const char* name;
        RGB color;
        double expected;
    };
    const Row rows[] = {
        { "black", { 0, 0, 0 }, 0 },
        { "white", { 1, 1, 1 }, 1 },
        // At the threshold the linear branch applies: 0.04045 / 12.92.
        { "threshold grey", { 0.04045, 0.04045, 0.04045 }, 0.04045 / 12.92 },
        { "just above the threshold", { 0.0405, 0, 0 }, 0.2126 * std::pow((0.0405 + 0.055) / 1.055, 2.4) },
        { "pure green weighs most", { 0, 1, 0 }, 0.7152 },
        { "pure blue weighs least", { 0, 0, 1 }, 0.0722 },
        { "mid grey", { 0.5, 0.5, 0.5 }, 0.21404114048223255 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(luminance(row.color), row.expected, 1e-12);
    }
}

TEST(GlassFloorMaths, ContrastRatioIsSymmetricAndAtLeastOne)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05), so white on black gives 1.05 / 0.05 = 21,
    // the largest value possible.
    EXPECT_DOUBLE_EQ(contrast(luminance({ 1, 1, 1 }), luminance({ 0, 0, 0 })), 21.0);
    EXPECT_DOUBLE_EQ(contrast(0, 1), contrast(1, 0));
    EXPECT_DOUBLE_EQ(contrast(0.3, 0.3), 1.0);
    EXPECT_DOUBLE_EQ(contrast(0.2, 0.7), contrast(0.7, 0.2));
}

TEST(GlassFloorMaths, CompositingMixesEncodedComponentsByAlpha)
{
    // Each channel is top * alpha + bottom * (1 - alpha), with no conversion to linear light. For
    // red that is 1 * 0.25 + 0.2 * 0.75 = 0.4.
    RGB result = over(KitRGBA { 1, 1, 1, 0.25 }, RGB { 0.2, 0.4, 0.6 });
    EXPECT_DOUBLE_EQ(result.red, 0.4);
    EXPECT_DOUBLE_EQ(result.green, 0.55);
    EXPECT_DOUBLE_EQ(result.blue, 0.7);
    // Opaque replaces, clear leaves alone.
    RGB opaque = over(KitRGBA { 0.1, 0.2, 0.3, 1 }, RGB { 1, 1, 1 });
    EXPECT_NEAR(opaque.red, 0.1, 1e-12);
    EXPECT_NEAR(opaque.blue, 0.3, 1e-12);
    EXPECT_EQ(over(KitRGBA { 0.1, 0.2, 0.3, 0 }, RGB { 1, 1, 1 }), (RGB { 1, 1, 1 }));
}

TEST(GlassFloorMaths, ThemeColourListsRunThroughEveryOrderedChoice)
{
    const auto& lists = themeColourLists();
    // Nine colours, one to three in a list, none repeated and order counted: 9 + 9 * 8 + 9 * 8 * 7
    // = 585. Pairs therefore start at index 9 and triples at 9 + 72 = 81.
    ASSERT_EQ(lists.size(), 585u);
    EXPECT_EQ(lists[0], (std::vector<SpaceColor> { sunset }));
    EXPECT_EQ(lists[8], (std::vector<SpaceColor> { graphite }));
    EXPECT_EQ(lists[9], (std::vector<SpaceColor> { sunset, amber }));
    EXPECT_EQ(lists[81], (std::vector<SpaceColor> { sunset, amber, sage }));
    EXPECT_EQ(lists.back(), (std::vector<SpaceColor> { graphite, rose, lilac }));
}

TEST(GlassFloorMaths, GradientSamplesHitTheStopsAtZeroHalfAndEnd)
{
    ThemeStops stops { { 0, 0, 0 }, { 0.5, 0.5, 0.5 }, { 1, 0, 1 } };
    auto samples = gradientSamples(stops);
    EXPECT_EQ(samples[0], stops.first);
    EXPECT_EQ(samples[4], stops.middle);
    EXPECT_EQ(samples[8], stops.last);
    // The nine samples lie an eighth apart. Index 2 is at 0.25, halfway between the first and
    // middle stops; index 6 is at 0.75, halfway between the middle and last.
    EXPECT_EQ(samples[2], (RGB { 0.25, 0.25, 0.25 }));
    EXPECT_EQ(samples[6], (RGB { 0.75, 0.25, 0.75 }));
}

TEST(GlassFloorMaths, SingleColourListFadesFortyPercentTowardTheFloor)
{
    ThemeStops stops = measuredStops(std::vector<SpaceColor> { sunset });
    EXPECT_EQ(stops.first, SpaceColor(sunset).color());
    EXPECT_EQ(stops.middle, SpaceColor(sunset).color());
    // The last stop moves 40 % of the way to the floor's 0.09 red and 0.105 blue: red goes from
    // 0.95 to 0.606 and blue from 0.53 to 0.36. The first two stops keep the full colour.
    EXPECT_NEAR(stops.last.red, 0.95 + (0.09 - 0.95) * 0.4, 1e-12);
    EXPECT_NEAR(stops.last.blue, 0.53 + (0.105 - 0.53) * 0.4, 1e-12);
}

// The numbers the interface's floors are built on, as the design states them.
TEST(GlassFloorValues, MatchTheDesignsWorkedNumbers)
{
    const RGB& brightest = brightestBackdrop();
    // Amber itself, first met in [amber], lightened 12 % toward white.
    EXPECT_NEAR(brightest.red, 0.9472, 1e-9);
    EXPECT_NEAR(brightest.green, 0.824, 1e-9);
    EXPECT_NEAR(brightest.blue, 0.5776, 1e-9);

    EXPECT_DOUBLE_EQ(controlOpacity(), 0.70);
    EXPECT_DOUBLE_EQ(opacityOverTheme(), 0.74);
    EXPECT_DOUBLE_EQ(opacityOverWhite(), 0.79);
    // No step passes: 60 % of the brighter theme colours over any floor
    // leaves white text below 4.5:1.
    EXPECT_DOUBLE_EQ(seeThroughOpacity(), 1.0);

    EXPECT_EQ(controlFloor(), (KitRGBA { 0.09, 0.09, 0.105, 0.70 }));
    EXPECT_EQ(glassTint(), (KitRGBA { 0.09, 0.09, 0.105, 0.75 }));
    // With an opacity of 1.0 the see-through floor has nothing left to let through and equals the
    // solid one.
    EXPECT_EQ(seeThroughFloor(), KitColor::floor);
    EXPECT_EQ(solidFloor(), KitColor::floor);
}

TEST(GlassFloorValues, ControlFloorAtOneStepLessFailsThePrimaryText)
{
    const RGB& brightest = brightestBackdrop();
    // A floor at 69 % over the brightest backdrop, one step of 0.01 below controlOpacity. Its red
    // is 0.09 * 0.69 + 0.9472 * 0.31, about 0.356.
    RGB surface = mix(brightest, KitColor::floor.rgb(), 0.69);
    // The text colour is laid over the surface before it is measured, because a translucent text
    // takes on some of what is beneath it.
    double primary = contrast(luminance(over(KitColor::textPrimary, surface)), luminance(surface));
    EXPECT_LT(primary, 7.0);
    EXPECT_NEAR(primary, 6.91, 0.01);
}

TEST(GlassFloorSearches, ReturnZeroWhenTheBackdropAlreadyPassesAndOneWhenNothingDoes)
{
    const KitRGBA secondary = resolvedInDark(KitColor::textSecondary);
    const KitRGBA primary = resolvedInDark(KitColor::textPrimary);
    // A black backdrop needs no floor at all.
    EXPECT_DOUBLE_EQ(controlOpacitySearch({ 0, 0, 0 }, floor(), secondary, primary), 0.0);
    EXPECT_DOUBLE_EQ(legibleOpacity({ 0, 0, 0 }), 0.0);
    // A white "floor" can never carry white text.
    EXPECT_DOUBLE_EQ(controlOpacitySearch({ 1, 1, 1 }, KitRGBA { 1, 1, 1, 1 }, secondary, primary), 1.0);
}

TEST(GlassFloorSearches, ControlSearchRejectsAStepWhereOnlyTheSecondaryTextFails)
{
    // Secondary text that is too faint to pass anywhere fails every step,
    // even those at which the primary text passes.
    const KitRGBA faint = KitRGBA::white(0.05);
    EXPECT_DOUBLE_EQ(
        controlOpacitySearch(brightestBackdrop(), floor(), faint, resolvedInDark(KitColor::textPrimary)), 1.0);
}

TEST(GlassFloorSearches, LegibilityChecksEveryListedTextIncludingRepeats)
{
    std::vector<QuietLayer::Resolved> layers;
    for (const QuietLayer& layer : QuietLayer::all())
        layers.push_back(layer.resolvedInDark());
    const KitRGBA primary = resolvedInDark(KitColor::textPrimary);
    EXPECT_TRUE(isLegible(layers, primary, KitColor::floor.rgb()));
    EXPECT_FALSE(isLegible(layers, primary, RGB { 1, 1, 1 }));

    // A layer whose second text is unreadable fails though its first passes.
    std::vector<QuietLayer::Resolved> failing { { {}, { primary, KitRGBA::white(0.1) } } };
    EXPECT_FALSE(isLegible(failing, primary, KitColor::floor.rgb()));
}

// The checks below go by index, so a layer inserted or moved shifts what they look at. Index 0 has
// no fill, and later layers can stack two.
TEST(QuietLayers, HoldTheTenLayersInOrder)
{
    auto layers = QuietLayer::all();
    ASSERT_EQ(layers.size(), 10u);
    EXPECT_TRUE(layers[0].fills.empty());
    EXPECT_EQ(layers[0].texts.size(), 3u);
    // Layers 2 and 3 list the secondary text twice; both entries are checked.
    EXPECT_EQ(layers[2].texts, (std::vector<KitShade> { KitColor::textSecondary, KitColor::textSecondary }));
    EXPECT_EQ(layers[5].fills, (std::vector<KitShade> { KitColor::tileFill, KitColor::hoverFill }));
    EXPECT_EQ(layers[9].fills, (std::vector<KitShade> { KitColor::restFill, KitColor::pressedFill }));
    EXPECT_EQ(layers[9].texts, (std::vector<KitShade> { KitColor::textPrimary }));
    // Measured at normal contrast.
    EXPECT_EQ(layers[1].resolvedInDark().texts[0].alpha, 0.80);
}

} // namespace
} // namespace tavro
