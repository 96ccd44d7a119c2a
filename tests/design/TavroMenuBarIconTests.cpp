// The tray's pictures of the mark: the right sizes, the sun where the
// mark's centre is, clear corners, and straight (not premultiplied) colour.
#include "DesignFixture.h"

#include "design/TavroMenuBarIcon.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

struct Pixel {
    int alpha, red, green, blue;
};

Pixel at(const StatusNotifierItem::Pixmap& pixmap, int x, int y)
{
    size_t i = (size_t(y) * size_t(pixmap.width) + size_t(x)) * 4;
    return { pixmap.argb[i], pixmap.argb[i + 1], pixmap.argb[i + 2], pixmap.argb[i + 3] };
}

} // namespace

TEST(TavroMenuBarIcon, TheCentreOfTheMarkAtOneAndTwoTimes)
{
    if (!initialiseGtkOnce())
        GTEST_SKIP() << "no display";
    initialiseGtkmmOnce();
    auto& pixmaps = TavroMenuBarIcon::pixmaps();
    ASSERT_EQ(pixmaps.size(), 2u);
    for (int scale : { 1, 2 }) {
        auto& pixmap = pixmaps[size_t(scale - 1)];
        ASSERT_EQ(pixmap.width, 18 * scale);
        ASSERT_EQ(pixmap.height, 18 * scale);
        ASSERT_EQ(pixmap.argb.size(), size_t(18 * scale * 18 * scale * 4));
        // The sun's dome rises from the middle: warm and opaque above the
        // centre, nothing in the top corners.
        auto sun = at(pixmap, 9 * scale, 6 * scale);
        EXPECT_GT(sun.alpha, 240) << scale;
        EXPECT_GT(sun.red, 240) << scale;
        EXPECT_GT(sun.red, sun.blue + 60) << scale;
        for (auto corner : { at(pixmap, 0, 0), at(pixmap, pixmap.width - 1, 0) })
            EXPECT_EQ(corner.alpha, 0) << scale;
    }
    // The faint bars below keep their colour: straight alpha, not darkened.
    auto& large = pixmaps[1];
    bool sawFaintWarmPixel = false;
    for (int y = 20; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            auto pixel = at(large, x, y);
            if (pixel.alpha > 20 && pixel.alpha < 200 && pixel.red > 230)
                sawFaintWarmPixel = true;
        }
    }
    EXPECT_TRUE(sawFaintWarmPixel);
}
