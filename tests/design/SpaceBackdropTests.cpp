#include "DesignFixture.h"

#include "design/KitColor.h"
#include "design/SpaceBackdrop.h"

#include <gtk/gtk.h>

namespace tavro {
namespace {

using enum SpaceColor::Case;
using testing::DesignWidgetTest;

const SpaceTheme sunsetAlone { { sunset }, 100 };
const SpaceTheme lagoon { { teal, sky, indigo }, 80 };
const SpaceTheme orchid { { rose, lilac }, 60 };

class SpaceBackdropTest : public DesignWidgetTest {
protected:
    void expectColorNear(const GdkRGBA& actual, const GlassFloor::RGB& expected)
    {
        EXPECT_NEAR(actual.red, expected.red, 0.02);
        EXPECT_NEAR(actual.green, expected.green, 0.02);
        EXPECT_NEAR(actual.blue, expected.blue, 0.02);
    }
};

TEST_F(SpaceBackdropTest, SunsetAloneRunsFromSunsetToFortyPercentTowardTheFloor)
{
    ThemeStops stops = SpaceBackdrop::stopsOf(sunsetAlone);
    GlassFloor::RGB sunsetStop = SpaceColor(sunset).stopColor();
    EXPECT_EQ(stops.first, sunsetStop);
    EXPECT_EQ(stops.middle, sunsetStop);
    EXPECT_NEAR(stops.last.red, sunsetStop.red + (KitColor::floor.red - sunsetStop.red) * 0.4, 1e-12);
}

TEST_F(SpaceBackdropTest, SwipeGoesBeforeTheFixedBlendWhichGoesBeforeTheTheme)
{
    auto swipe = std::make_shared<SpaceSwipeColor>();
    SpaceColorBlend fixed { lagoon, orchid, 0.5 };
    SpaceBackdrop backdrop(sunsetAlone, fixed, swipe);

    EXPECT_EQ(backdrop.targetStops(), fixed.stops());
    SpaceColorBlend swiping { orchid, sunsetAlone, 0.3 };
    swipe->blend.set(swiping);
    EXPECT_EQ(backdrop.targetStops(), swiping.stops());
    EXPECT_EQ(backdrop.currentWash().stops, swiping.stops());

    swipe->blend.set(std::nullopt);
    EXPECT_EQ(backdrop.targetStops(), fixed.stops());
    backdrop.setBlend(std::nullopt);
    EXPECT_EQ(backdrop.targetStops(), SpaceBackdrop::stopsOf(sunsetAlone));
}

TEST_F(SpaceBackdropTest, ThemeChangeMovesWithTheSpringWhileABlendIsFollowedAtOnce)
{
    auto swipe = std::make_shared<SpaceSwipeColor>();
    auto* backdrop = Gtk::make_managed<SpaceBackdrop>(sunsetAlone, std::nullopt, swipe);
    window->set_child(*backdrop);
    present();

    // A blend alone: drawn as it is, no motion.
    SpaceColorBlend swiping { sunsetAlone, lagoon, 0.5 };
    swipe->blend.set(swiping);
    EXPECT_EQ(backdrop->currentWash().stops, swiping.stops());
    swipe->blend.set(std::nullopt);
    EXPECT_EQ(backdrop->currentWash().stops, SpaceBackdrop::stopsOf(sunsetAlone));

    if (!gtk_settings_get_default() || !adw_get_enable_animations(GTK_WIDGET(backdrop->gobj())))
        GTEST_SKIP() << "animations are off on this display";
    backdrop->setTheme(lagoon);
    // Right after the change the wash still shows the old colours.
    EXPECT_NE(backdrop->currentWash().stops, SpaceBackdrop::stopsOf(lagoon));
    bool sawBetween = false;
    ASSERT_TRUE(runMainLoopUntil([&] {
        BackdropWash wash = backdrop->currentWash();
        if (wash.stops != SpaceBackdrop::stopsOf(lagoon) && wash.stops != SpaceBackdrop::stopsOf(sunsetAlone))
            sawBetween = true;
        return wash.stops == SpaceBackdrop::stopsOf(lagoon);
    }));
    EXPECT_TRUE(sawBetween);
}

TEST_F(SpaceBackdropTest, DrawsTheGradientFromTopLeadingToBottomTrailing)
{
    auto* backdrop = Gtk::make_managed<SpaceBackdrop>(lagoon);
    window->set_child(*backdrop);
    window->set_default_size(300, 120);
    present();
    ThemeStops stops = SpaceBackdrop::stopsOf(lagoon);
    auto topLeading = testing::renderedPixel(*window, *backdrop, 0, 0);
    auto centre = testing::renderedPixel(*window, *backdrop, backdrop->get_width() / 2.0, backdrop->get_height() / 2.0);
    auto bottomTrailing = testing::renderedPixel(*window, *backdrop, backdrop->get_width() - 1, backdrop->get_height() - 1);
    // The lines of equal colour join the other two corners.
    auto topTrailing = testing::renderedPixel(*window, *backdrop, backdrop->get_width() - 1, 0);
    ASSERT_TRUE(topLeading && centre && bottomTrailing && topTrailing);
    expectColorNear(*topLeading, stops.first);
    expectColorNear(*centre, stops.middle);
    expectColorNear(*bottomTrailing, stops.last);
    expectColorNear(*topTrailing, stops.middle);
}

} // namespace
} // namespace tavro
