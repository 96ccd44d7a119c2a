#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/OuterShadow.h"
#include "design/ThemeShadow.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(KitColor, ContrastAwareWhitesTakeHigherAlphasUnderHighContrast)
{
    struct Row {
        const char* name;
        KitColor::ContrastAwareWhite white;
        double normal;
        double high;
    };
    const Row rows[] = {
        { "secondary text", KitColor::textSecondary, 0.80, 0.86 },
        { "tertiary text", KitColor::textTertiary, 0.68, 0.72 },
        { "hairline", KitColor::hairline, 0.09, 0.24 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.white.resolved(Contrast::normal), KitRGBA::white(row.normal));
        EXPECT_EQ(row.white.resolved(Contrast::high), KitRGBA::white(row.high));
    }
}

TEST(KitColor, QuietFillsAreThreeDistinctSteps)
{
    // Rest lies between hover and tile: three values, not one.
    EXPECT_LT(KitColor::hoverFill.alpha, KitColor::restFill.alpha);
    EXPECT_LT(KitColor::restFill.alpha, KitColor::tileFill.alpha);
    EXPECT_EQ(KitColor::textPrimary, KitColor::faviconLetter);
}

TEST(ThemeShadow, TableValuesAndTheirClasses)
{
    EXPECT_EQ(ThemeShadow::knob.radius, 1);
    EXPECT_EQ(ThemeShadow::knob.y, 0.5);
    EXPECT_EQ(ThemeShadow::panel, (ThemeShadow { KitRGBA::black(0.35), 14, 0, 3 }));
    EXPECT_STREQ(ThemeShadow::floating.cssClass(), "kit-shadow-floating");
    EXPECT_EQ((ThemeShadow { KitRGBA::black(0.1), 2, 0, 0 }).cssClass(), nullptr);
}

TEST(OuterShadow, MarginIsTheOffsetPlusThreeRadiiAndIgnoresX)
{
    EXPECT_EQ(OuterShadow::margin(ThemeShadow::panel), 45);
    EXPECT_EQ(OuterShadow::margin(ThemeShadow { KitRGBA::black(0.2), 14, 30, -3 }), 45);
    EXPECT_EQ(OuterShadow::margin(ThemeShadow::floating), 138);
}

} // namespace
} // namespace tavro
