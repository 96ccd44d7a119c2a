// The theme choosers: the maths behind swatches, the slider, the strip and
// spread rows as tables, and the widgets on the test display.
#include "DesignFixture.h"

#include "design/ColourSwatch.h"
#include "design/KitColor.h"
#include "design/PresetSwatches.h"
#include "design/StrengthSlider.h"
#include "design/ThemeChooserMaths.h"
#include "design/ThemeStrip.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>

#include <cmath>
#include <limits>

namespace tavro::testing {
namespace {

// Compares channel by channel. A NaN in either colour makes the comparison false, so it cannot
// pass as near.
bool near(const GlassFloor::RGB& a, const GlassFloor::RGB& b, double tolerance = 1e-9)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance
        && std::abs(a.blue - b.blue) <= tolerance;
}

TEST(ThemeChooserMathsTest, ASwatchGradientRepeatsASingleColourAndKeepsTheOrderOfMore)
{
    // A gradient needs a start and an end, so one colour is returned as two equal stops.
    auto flat = swatchGradient(std::vector<SpaceColor> { SpaceColor::graphite });
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_TRUE(near(flat[0], { 0.70, 0.72, 0.77 }));
    EXPECT_TRUE(near(flat[1], flat[0]));

    auto dusk = swatchGradient(std::vector<SpaceColor> { SpaceColor::sunset, SpaceColor::lilac, SpaceColor::indigo });
    ASSERT_EQ(dusk.size(), 3u);
    EXPECT_TRUE(near(dusk[0], { 0.95, 0.68, 0.53 }));
    EXPECT_TRUE(near(dusk[1], { 0.72, 0.62, 0.92 }));
    EXPECT_TRUE(near(dusk[2], { 0.62, 0.62, 0.93 }));
    // No colours give no stops at all, rather than a default pair.
    EXPECT_TRUE(swatchGradient({}).empty());
}

TEST(ThemeChooserMathsTest, TheRingShowsFullWhenSelectedFaintWhenOnlyHovered)
{
    struct Case {
        bool selected, hovered;
        double opacity;
    } cases[] = { { false, false, 0 }, { false, true, 0.3 }, { true, false, 1 }, { true, true, 1 } };
    for (auto& c : cases)
        EXPECT_EQ(swatchRingOpacity(c.selected, c.hovered), c.opacity) << c.selected << c.hovered;
}

TEST(ThemeChooserMathsTest, TheSliderHandsOnOnlyANewWholeNumber)
{
    // The slider's value is rounded and compared with the current strength, and a change exists
    // only when the two differ. 79.5 rounds to 80 and is no change, while 79.49 rounds to 79 and
    // is. NaN has no whole number to hand on, so it also counts as no change.
    struct Case {
        double value;
        int strength;
        std::optional<int> change;
    } cases[] = {
        { 80.0, 80, std::nullopt },
        { 80.4, 80, std::nullopt },
        { 80.5, 80, 81 }, // halves round away from zero
        { 79.5, 80, std::nullopt },
        { 79.49, 80, 79 },
        { 100, 25, 100 },
        { 25.2, 26, 25 },
        { std::numeric_limits<double>::quiet_NaN(), 80, std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ(strengthChange(c.value, c.strength), c.change) << c.value << " at " << c.strength;
}

TEST(ThemeChooserMathsTest, AOneColourStripFadesItsLastBandTowardTheFloor)
{
    auto bands = themeStripBands(SpaceTheme { { SpaceColor::teal }, 100 });
    auto colour = SpaceColor(SpaceColor::teal).stopColor();
    auto floor = KitColor::floor.rgb();
    EXPECT_TRUE(near(bands[0], colour));
    EXPECT_TRUE(near(bands[1], colour));
    // Two fifths of the way from the colour to the floor, channel by channel. A channel of 0.5
    // over a floor of 0.1 would come to 0.34.
    GlassFloor::RGB fortyPercent { colour.red + (floor.red - colour.red) * 0.4,
        colour.green + (floor.green - colour.green) * 0.4, colour.blue + (floor.blue - colour.blue) * 0.4 };
    EXPECT_TRUE(near(bands[2], fortyPercent, 1e-6));
}

TEST(ThemeChooserMathsTest, ASpreadRowReachesItsOverhangAndKeepsItsLeastGap)
{
    // A row is given as item size, overhang and least gap. In the first case the overhang widens
    // 304 to 312; eight items of 32 take 256, and the remaining 56 makes seven gaps of 8. The
    // items then start every 40 points from -4. In the second, three items of 40 do not fit in 50,
    // so the least gap of 4 gives steps of 44. A single item has no gap to share and stays at the
    // leading overhang.
    struct Case {
        SpreadRow row;
        int count;
        double width;
        std::vector<double> offsets;
    } cases[] = {
        // Eight preset swatches over 304 points: the outer rings reach 4
        // points past each edge, the gaps share the rest evenly.
        { { 32, 4, 0 }, 8, 304, { -4, 36, 76, 116, 156, 196, 236, 276 } },
        // Too narrow: the row keeps its least gaps and grows instead.
        { { 40, 0, 4 }, 3, 50, { 0, 44, 88 } },
        { { 28, 4, 0 }, 1, 100, { -4 } },
        { { 28, 4, 0 }, 0, 100, {} },
    };
    for (auto& c : cases) {
        auto offsets = c.row.offsets(c.count, c.width);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(offsets.size(), c.offsets.size());
        for (size_t index = 0; index < offsets.size(); ++index)
            EXPECT_NEAR(offsets[index], c.offsets[index], 1e-9) << index;
    }
    // Eight items of 32 make 256, less the overhang of 4 on both sides.
    EXPECT_EQ((SpreadRow { 32, 4, 0 }).minimumWidth(8), 248);
    // Six items of 40 make 240, plus five gaps of 4.
    EXPECT_EQ((SpreadRow { 40, 0, 4 }).minimumWidth(6), 260);
}

// Adds nothing to the shared fixture but a suite name of its own for these tests.
class ThemeChooserWidgetTest : public DesignWidgetTest {};

TEST_F(ThemeChooserWidgetTest, OnlyTheExactlyEqualPresetShowsAsChosenAndAClickHandsItOver)
{
    std::vector<std::string> chosen;
    auto presets = SpaceTheme::presets();
    // The second preset starts as the chosen one; the callback only notes names, so nothing is
    // passed back to the swatches.
    PresetSwatches swatches(presets[1], [&](const SpaceTheme::Preset& preset) { chosen.push_back(preset.name); });
    window->set_child(swatches);
    present();

    ASSERT_EQ(swatches.swatches().size(), presets.size());
    for (size_t index = 0; index < presets.size(); ++index) {
        EXPECT_EQ(swatches.swatches()[index]->isSelected(), index == 1) << presets[index].name;
        EXPECT_EQ(std::string(swatches.swatches()[index]->get_tooltip_text()), presets[index].name);
    }
    // The same name with other colours is not that preset.
    swatches.setChosen(SpaceTheme::Preset { "Sunset", { SpaceColor::sunset } });
    for (auto* swatch : swatches.swatches())
        EXPECT_FALSE(swatch->isSelected());
    swatches.setChosen(std::nullopt);
    for (auto* swatch : swatches.swatches())
        EXPECT_FALSE(swatch->isSelected());

    // The eighth swatch stands for the eighth preset, whose name the callback has to receive.
    g_signal_emit_by_name(swatches.swatches()[7]->gobj(), "clicked");
    EXPECT_EQ(chosen, std::vector<std::string> { "Graphite" });
    // Choosing changes nothing by itself: the owner passes the choice back.
    EXPECT_FALSE(swatches.swatches()[7]->isSelected());
    EXPECT_EQ(swatches.swatches()[7]->fill().size(), 2u);

    // The outer rings line up with the row's edges.
    graphene_rect_t first, last;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(swatches.swatches()[0]->gobj()), GTK_WIDGET(swatches.gobj()), &first));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(swatches.swatches()[7]->gobj()), GTK_WIDGET(swatches.gobj()), &last));
    // The row overhangs by 4 points on each side, so the first swatch begins at -4 and the last
    // ends 4 past the row's width.
    EXPECT_EQ(first.origin.x, -4);
    EXPECT_EQ(last.origin.x + last.size.width, swatches.get_width() + 4);
}

TEST_F(ThemeChooserWidgetTest, TheRingFollowsSelectionAndHover)
{
    ColourSwatch swatch(swatchGradient(std::vector<SpaceColor> { SpaceColor::sky }), 20, "Sky", false, [] {});
    window->set_child(swatch);
    present();
    // The target is where the ring is heading and changes at once, so the steps below need no main
    // loop. The opacity drawn follows later, which is why it is waited for at the end.
    EXPECT_EQ(swatch.ringTarget(), 0);
    swatch.setHovered(true);
    EXPECT_EQ(swatch.ringTarget(), 0.3);
    swatch.setSelected(true);
    EXPECT_EQ(swatch.ringTarget(), 1);
    swatch.setHovered(false);
    // Leaving with the pointer must not dim the ring of a selected swatch.
    EXPECT_EQ(swatch.ringTarget(), 1);
    swatch.setSelected(false);
    EXPECT_EQ(swatch.ringTarget(), 0);
    EXPECT_TRUE(runMainLoopUntil([&] { return swatch.ringOpacity() == 0; }, std::chrono::seconds(60)));
    // Only the round swatch takes clicks, not the corners of its square.
    double side = swatch.get_width();
    EXPECT_TRUE(swatch.contains(side / 2, side / 2));
    // The distance from the centre decides. With a side of 20, for example, the point (1, 1) is
    // about 12.7 from the centre, outside the radius of 10.
    EXPECT_FALSE(swatch.contains(1, 1));
}

TEST_F(ThemeChooserWidgetTest, AKeyboardStepIsOneChangeAndOneEndAndSubStepsCallNothing)
{
    std::vector<int> changes;
    int ends = 0;
    // The first callback marks the end of an adjustment, the second receives each new strength.
    // Keeping them apart lets the test count both.
    StrengthSlider slider(80, [&] { ++ends; }, [&](int value) { changes.push_back(value); });
    window->set_child(slider);
    present();

    // This is the signal GTK's key bindings emit on a scale, so it takes the keyboard's path
    // without a real key event. One step moves 80 to 81.
    g_signal_emit_by_name(slider.scale().gobj(), "move-slider", GTK_SCROLL_STEP_RIGHT);
    EXPECT_EQ(changes, std::vector<int> { 81 });
    EXPECT_EQ(ends, 1);

    // The owner passes back the strength: showing it calls nothing.
    slider.setStrength(81);
    EXPECT_EQ(slider.scale().get_value(), 81);
    slider.setStrength(60);
    EXPECT_EQ(slider.scale().get_value(), 60);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(ends, 1);

    // Values that round to the strength shown hand nothing on.
    slider.scale().set_value(60.4);
    slider.scale().set_value(59.6);
    EXPECT_EQ(changes.size(), 1u);
    slider.scale().set_value(60.5);
    EXPECT_EQ(changes, (std::vector<int> { 81, 61 }));
}

TEST_F(ThemeChooserWidgetTest, TheStripDrawsTheThemesThreeBands)
{
    SpaceTheme theme { { SpaceColor::sunset, SpaceColor::sky, SpaceColor::sage }, 100 };
    ThemeStrip strip(theme);
    strip.set_size_request(90, 12);
    // Centring keeps the strip at its requested 90 by 12 instead of letting it stretch over the
    // window, which the sample points below rely on.
    strip.set_halign(Gtk::Align::CENTER);
    strip.set_valign(Gtk::Align::CENTER);
    window->set_child(strip);
    present();
    auto bands = themeStripBands(theme);
    for (int index = 0; index < 3; ++index) {
        // Each band is 30 wide, so the samples at 15, 45 and 75 fall in the middle of the bands,
        // away from their borders.
        auto pixel = renderedPixel(*window, strip, 15 + 30 * index, 6);
        ASSERT_TRUE(pixel);
        // Drawn colours are rounded to 8 bits per channel; the tolerance allows two such steps.
        EXPECT_NEAR(pixel->red, bands[index].red, 2.0 / 255) << index;
        EXPECT_NEAR(pixel->green, bands[index].green, 2.0 / 255) << index;
        EXPECT_NEAR(pixel->blue, bands[index].blue, 2.0 / 255) << index;
    }
    // A new theme moves the bands toward its own.
    SpaceTheme graphite { { SpaceColor::graphite }, 60 };
    strip.setTheme(graphite);
    auto target = themeStripBands(graphite);
    // The bands reach the new theme over time, so the last one is polled until it arrives. For a
    // single colour that is the band faded toward the floor.
    EXPECT_TRUE(runMainLoopUntil([&] { return near(strip.currentBands()[2], target[2], 1e-6); }, std::chrono::seconds(60)));
}

} // namespace
} // namespace tavro::testing
