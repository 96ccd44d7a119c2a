/*
 * Pins the order of the quiet fills by alpha and the margin a shadow needs, as plain values
 * without a window.
 */
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/OuterShadow.h"
#include "design/ThemeShadow.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(KitColor, QuietFillsAreThreeDistinctSteps)
{
    // Rest lies between hover and tile: three values, not one.
    EXPECT_LT(KitColor::hoverFill.alpha, KitColor::restFill.alpha);
    EXPECT_LT(KitColor::restFill.alpha, KitColor::tileFill.alpha);
    EXPECT_EQ(KitColor::textPrimary, KitColor::faviconLetter);
}

TEST(OuterShadow, MarginIsTheOffsetPlusThreeRadiiAndIgnoresX)
{
    EXPECT_EQ(OuterShadow::margin(ThemeShadow::panel), 45);
    // 3 × 14 + 3 = 45: the y of -3 counts by its size.
    EXPECT_EQ(OuterShadow::margin(ThemeShadow { KitRGBA::black(0.2), 14, 30, -3 }), 45);
    EXPECT_EQ(OuterShadow::margin(ThemeShadow::floating), 138);
}

} // namespace
} // namespace tavro
