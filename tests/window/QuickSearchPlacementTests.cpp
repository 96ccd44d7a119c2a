#include "window/QuickSearchPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tavro;
using Rect = QuickSearchPlacement::Rect;

namespace tavro {
static std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace tavro

TEST(QuickSearchPlacement, FramesOnWorkAreasOfDifferentSizes)
{
    struct Case {
        const char* name;
        Rect visible;
        Rect collapsed; // on the desktop
        Rect expanded;
    };
    const Case cases[] = {
        // The card's top a third of the way down: 875 - round(583.33) = 292.
        { "laptop", { 0, 0, 1440, 875 }, { 380, 292, 680, 56 }, { 380, 292, 680, 560 } },
        // A top bar of 32 moves the work area down and shortens it.
        { "top bar", { 0, 32, 1920, 1048 }, { 620, 381, 680, 56 }, { 620, 381, 680, 560 } },
        // Narrow: the card keeps 16 clear on each side.
        { "narrow", { 0, 0, 600, 900 }, { 16, 300, 568, 56 }, { 16, 300, 568, 560 } },
        // Low: the expanded card stops 16 above the bottom, rising above the line.
        { "low", { 0, 0, 1440, 300 }, { 380, 100, 680, 56 }, { 380, 16, 680, 268 } },
        // A second monitor to the right centres the card on itself.
        { "second monitor", { 1440, 0, 1440, 875 }, { 1820, 292, 680, 56 }, { 1820, 292, 680, 560 } },
        { "monitor left of the primary", { -1280, 0, 1280, 1024 }, { -980, 341, 680, 56 }, { -980, 341, 680, 560 } },
        // Rounding: 1001 × 2/3 = 667.33 gives 667; a centre of 500.5 gives x 161.
        { "odd height", { 0, 0, 1000, 1001 }, { 160, 334, 680, 56 }, { 160, 334, 680, 560 } },
        { "half point centre", { 0, 0, 1001, 900 }, { 161, 300, 680, 56 }, { 161, 300, 680, 560 } },
        // Smaller than the insets: nothing at worst, never negative.
        { "tiny", { 0, 0, 20, 20 }, { 10, 16, 0, 0 }, { 10, 16, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickSearchPlacement::cardFrame(false, c.visible), c.collapsed);
        EXPECT_EQ(QuickSearchPlacement::cardFrame(true, c.visible), c.expanded);
        auto placement = QuickSearchPlacement::make(c.visible);
        // The window holds both cards with the shadow's margin on every side,
        // and the cards sit at the same places inside it.
        const Rect& panel = placement.panelFrame;
        const double m = QuickSearchPlacement::shadowMargin;
        EXPECT_EQ(panel.x, std::min(c.collapsed.x, c.expanded.x) - m);
        EXPECT_EQ(panel.y, std::min(c.collapsed.y, c.expanded.y) - m);
        EXPECT_EQ(panel.bottom(), std::max(c.collapsed.bottom(), c.expanded.bottom()) + m);
        EXPECT_EQ(panel.right(), std::max(c.collapsed.right(), c.expanded.right()) + m);
        EXPECT_EQ((Rect { panel.x + placement.collapsed.x, panel.y + placement.collapsed.y,
                      placement.collapsed.width, placement.collapsed.height }),
            c.collapsed);
        EXPECT_EQ((Rect { panel.x + placement.expanded.x, panel.y + placement.expanded.y,
                      placement.expanded.width, placement.expanded.height }),
            c.expanded);
    }
}

TEST(QuickSearchPlacement, LaptopWindowLeavesTheShadowMarginAroundTheCards)
{
    auto placement = QuickSearchPlacement::make({ 0, 0, 1440, 875 });
    EXPECT_EQ(QuickSearchPlacement::shadowMargin, 92);
    EXPECT_EQ(placement.panelFrame, (Rect { 288, 200, 864, 744 }));
    EXPECT_EQ(placement.collapsed, (Rect { 92, 92, 680, 56 }));
    EXPECT_EQ(placement.expanded, (Rect { 92, 92, 680, 560 }));
}
