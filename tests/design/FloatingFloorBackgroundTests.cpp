/*
 * Checks the background of floating surfaces: which layers it stacks for glass and for opaque
 * drawing, and what colours the opaque form really gives in a rendered window. Opacity can come
 * from the reduced-transparency setting or from a flag on the window, and each is tried alone.
 */
#include "DesignFixture.h"

#include "design/FloatingFloorBackground.h"
#include "design/KitColor.h"
#include "design/KitEnvironment.h"
#include "design/KitLook.h"

namespace tavro {
namespace {

using testing::DesignWidgetTest;
using Layer = FloatingFloorBackground::Layer;

TEST(FloatingFloorBackgroundLayers, WashLiesUnderTheTintInGlassAndOverTheFloorWhenOpaque)
{
    // The arguments are opaque and then wash, and the list runs from bottom to top. The wash
    // changes sides: below the tint in glass, above the floor when opaque.
    EXPECT_EQ(FloatingFloorBackground::layers(false, false), (std::vector<Layer> { Layer::glassTint }));
    EXPECT_EQ(FloatingFloorBackground::layers(false, true), (std::vector<Layer> { Layer::wash, Layer::glassTint }));
    EXPECT_EQ(FloatingFloorBackground::layers(true, false), (std::vector<Layer> { Layer::raisedFloor }));
    EXPECT_EQ(FloatingFloorBackground::layers(true, true), (std::vector<Layer> { Layer::raisedFloor, Layer::wash }));
}

class FloatingFloorBackgroundTest : public DesignWidgetTest {
protected:
    void TearDown() override
    {
        KitLook::setReduceTransparency(false);
        DesignWidgetTest::TearDown();
    }
};

TEST_F(FloatingFloorBackgroundTest, ReduceTransparencyDrawsTheRaisedFloorWithoutOpaqueGlass)
{
    auto* background = Gtk::make_managed<FloatingFloorBackground>();
    window->set_child(*background);
    present();

    KitLook::setReduceTransparency(true);
    EXPECT_TRUE(background->isOpaque());
    present();
    auto pixel = testing::renderedPixel(*window, *background, 20, 20);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR(pixel->red, KitColor::raisedFloor.red, 0.01);
    EXPECT_NEAR(pixel->blue, KitColor::raisedFloor.blue, 0.01);
    EXPECT_NEAR(pixel->alpha, 1.0, 0.01);

    // Switched off first, so that only the window's flag can account for the opaque result below.
    KitLook::setReduceTransparency(false);
    KitEnvironment::setDrawsOpaqueGlass(*window, true);
    EXPECT_TRUE(background->isOpaque());
}

TEST_F(FloatingFloorBackgroundTest, OpaqueWashFadesFromTopOpacityToBottomOpacity)
{
    KitLook::setReduceTransparency(true);
    FloorWash wash { KitRGBA::opaque({ 1, 0, 0 }), 0.16, 0.04 };
    auto* background = Gtk::make_managed<FloatingFloorBackground>(wash);
    window->set_child(*background);
    present();
    auto top = testing::renderedPixel(*window, *background, 10, 0);
    auto bottom = testing::renderedPixel(*window, *background, 10, background->get_height() - 1);
    ASSERT_TRUE(top && bottom);
    double floorRed = KitColor::raisedFloor.red;
    // Plain alpha mixing of pure red over the floor: a wash of 0.16 moves the red channel 16 % of
    // the way from the floor's value to 1, and 4 % at the bottom row.
    EXPECT_NEAR(top->red, floorRed + (1 - floorRed) * 0.16, 0.01);
    EXPECT_NEAR(bottom->red, floorRed + (1 - floorRed) * 0.04, 0.01);
}

} // namespace
} // namespace tavro
