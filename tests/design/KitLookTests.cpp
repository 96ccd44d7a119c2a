/*
 * Holds the stylesheet and the C++ constants of the design kit against each other, then checks how
 * the look reacts to the desktop's settings. The first part reads the sheet as text and picks
 * values out of it with regular expressions, so it needs no display but depends on the exact
 * spelling and spacing of the rules. The second part resolves named colours on real widgets,
 * switches high contrast through libadwaita and counts the notifications from KitLook. High
 * contrast and reduced transparency are settings for the whole process, so each test puts back
 * what it changed.
 */
#include "DesignFixture.h"

#include "design/GlassFloor.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/KitLook.h"
#include "design/ThemeShadow.h"
#include "platform/Resources.h"

#include <gtkmm/box.h>

#include <adwaita.h>
#include <fstream>
#include <regex>
#include <sstream>

// libadwaita's own test seam for the desktop's high-contrast setting; the
// functions are exported but have no installed header.
extern "C" {
typedef struct _AdwSettings AdwSettings;
AdwSettings* adw_settings_get_default(void);
// An override holds from start to end. Values set in between replace what the desktop reports.
void adw_settings_start_override(AdwSettings*);
void adw_settings_end_override(AdwSettings*);
void adw_settings_override_high_contrast(AdwSettings*, gboolean);
}

namespace tavro {
namespace {

using testing::DesignWidgetTest;
using testing::namedColor;

// A file that cannot be read gives an empty text and no error, so the caller has to check for it.
std::string designSheet()
{
    std::ifstream file(resourcePath("css/design.css"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The alpha a sheet line "@define-color NAME alpha(BASE, X);" gives.
std::optional<double> definedAlpha(const std::string& sheet, const std::string& name, const std::string& base)
{
    // The name and base go into the pattern as they are, so they must not contain characters
    // special to regular expressions. The base is part of the match: a colour with the right alpha
    // over the wrong base is not found.
    std::regex line("@define-color " + name + " alpha\\(" + base + ", ([0-9.]+)\\);");
    std::smatch match;
    if (!std::regex_search(sheet, match, line))
        return std::nullopt;
    return std::stod(match[1]);
}

// The red, green and blue a sheet line "@define-color NAME rgb(R%, G%, B%);"
// gives, from 0 to 1.
std::optional<KitRGBA> definedColour(const std::string& sheet, const std::string& name)
{
    std::regex line("@define-color " + name + " rgb\\(([0-9.]+)%, ([0-9.]+)%, ([0-9.]+)%\\);");
    std::smatch match;
    if (!std::regex_search(sheet, match, line))
        return std::nullopt;
    // The percentages become fractions, so rgb(10%, 20%, 30%) gives 0.1, 0.2 and 0.3. This form
    // has no alpha, so the colour is opaque.
    return KitRGBA { std::stod(match[1]) / 100, std::stod(match[2]) / 100, std::stod(match[3]) / 100, 1 };
}

// The shadow a sheet rule ".CLASS { box-shadow: X Y BLUR alpha(black, A); }"
// draws; a CSS blur is twice the design's radius.
std::optional<ThemeShadow> definedShadow(const std::string& sheet, const std::string& cssClass)
{
    // The unit is optional because a zero length may be written without one. Offsets may be
    // negative, the blur may not.
    std::regex rule("\\." + cssClass
        + " \\{ box-shadow: (-?[0-9.]+)(?:px)? (-?[0-9.]+)(?:px)? ([0-9.]+)(?:px)? alpha\\(black, ([0-9.]+)\\); \\}");
    std::smatch match;
    if (!std::regex_search(sheet, match, rule))
        return std::nullopt;
    // The sheet's order is x, y, blur, alpha, while the struct takes colour, radius, x, y, so the
    // groups are used out of order. For example "0 3px 28px alpha(black, 0.2)" gives radius 14, x
    // 0 and y 3.
    return ThemeShadow { KitRGBA::black(std::stod(match[4])), std::stod(match[3]) / 2, std::stod(match[1]),
        std::stod(match[2]) };
}

// The sheet and the code each hold the kit's colours, fonts and shadows; this
// is the one place that holds them against each other.
TEST(DesignSheet, DefinesTheSameColoursAsTheCode)
{
    const std::string sheet = designSheet();
    // Stops here when the sheet was not found, instead of reporting its first colour as missing.
    ASSERT_FALSE(sheet.empty());
    struct Row {
        const char* name;
        const char* base;
        double alpha;
    };
    // Colours that depend on contrast have two entries, one for each setting, because the sheet
    // defines both variants under names of their own. A colour added to the code is checked only
    // once it has a row here.
    const Row rows[] = {
        { "kit_text_primary", "white", KitColor::textPrimary.alpha },
        { "kit_favicon_letter", "white", KitColor::faviconLetter.alpha },
        { "kit_text_disabled", "white", KitColor::textDisabled.alpha },
        { "kit_surface_fill", "white", KitColor::surfaceFill.alpha },
        { "kit_selected_fill", "white", KitColor::selectedFill.alpha },
        { "kit_pressed_fill", "white", KitColor::pressedFill.alpha },
        { "kit_tile_fill", "white", KitColor::tileFill.alpha },
        { "kit_rest_fill", "white", KitColor::restFill.alpha },
        { "kit_hover_fill", "white", KitColor::hoverFill.alpha },
        { "kit_panel_fill", "white", KitColor::panelFill.alpha },
        { "kit_field_fill", "white", KitColor::fieldFill.alpha },
        { "kit_switch_track_off", "white", KitColor::switchTrackOff.alpha },
        { "kit_switch_knob", "white", KitColor::switchKnob.alpha },
        { "kit_scrim", "black", KitColor::scrim.alpha },
        { "kit_text_selection", "white", KitColor::textSelection.alpha },
        { "kit_text_secondary_normal", "white", KitColor::textSecondary.resolved(Contrast::normal).alpha },
        { "kit_text_secondary_high_contrast", "white", KitColor::textSecondary.resolved(Contrast::high).alpha },
        { "kit_text_tertiary_normal", "white", KitColor::textTertiary.resolved(Contrast::normal).alpha },
        { "kit_text_tertiary_high_contrast", "white", KitColor::textTertiary.resolved(Contrast::high).alpha },
        { "kit_hairline_normal", "white", KitColor::hairline.resolved(Contrast::normal).alpha },
        { "kit_hairline_high_contrast", "white", KitColor::hairline.resolved(Contrast::high).alpha },
        // The floors are the measured opacities.
        { "kit_control_floor", "@kit_floor", GlassFloor::controlOpacity() },
        { "kit_glass_tint", "@kit_floor", GlassFloor::glassTint().alpha },
        { "kit_see_through_floor", "@kit_floor", GlassFloor::seeThroughOpacity() },
        { "kit_floor_over_theme", "@kit_floor", GlassFloor::opacityOverTheme() },
        { "kit_floor_over_white", "@kit_floor", GlassFloor::opacityOverWhite() },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<double> alpha = definedAlpha(sheet, row.name, row.base);
        // Fails for a name that is missing, written in another form or based on another colour, so
        // the failure does not by itself mean that the alpha is wrong.
        ASSERT_TRUE(alpha);
        EXPECT_DOUBLE_EQ(*alpha, row.alpha);
    }
    const std::pair<const char*, KitRGBA> fixed[] = {
        { "kit_floor", KitColor::floor },
        { "kit_raised_floor", KitColor::raisedFloor },
        { "kit_page_floor", KitColor::pageFloor },
        { "kit_warning", KitColor::warning },
        { "kit_destructive", KitColor::destructive },
    };
    for (const auto& [name, colour] : fixed) {
        SCOPED_TRACE(name);
        auto defined = definedColour(sheet, name);
        ASSERT_TRUE(defined);
        EXPECT_DOUBLE_EQ(defined->red, colour.red);
        EXPECT_DOUBLE_EQ(defined->green, colour.green);
        EXPECT_DOUBLE_EQ(defined->blue, colour.blue);
        // The sheet's rgb() form cannot carry an alpha, so a translucent constant in the code
        // could not be matched by it.
        EXPECT_EQ(colour.alpha, 1);
    }
    for (const ThemeShadow* shadow : { &ThemeShadow::lift, &ThemeShadow::panel, &ThemeShadow::floating, &ThemeShadow::knob }) {
        // Has to come before the uses below, which read the class name as a C string and cannot
        // take null.
        ASSERT_TRUE(shadow->cssClass());
        SCOPED_TRACE(shadow->cssClass());
        auto defined = definedShadow(sheet, shadow->cssClass());
        ASSERT_TRUE(defined);
        // Compares the whole shadow, including the radius, which was halved from the sheet's blur.
        EXPECT_EQ(*defined, *shadow);
    }
    EXPECT_EQ((ThemeShadow { KitRGBA::black(0.1), 2, 0, 0 }).cssClass(), nullptr) << "a shadow of no class";
    for (const KitFont* font :
        { &KitFont::body, &KitFont::bodyMedium, &KitFont::small, &KitFont::smallStrong, &KitFont::label, &KitFont::badge }) {
        SCOPED_TRACE(font->cssClass);
        // Builds the rule exactly as the sheet must spell it, such as "font-size: 13px;
        // font-weight: 400;" for a size of 13 and a weight of 400. The size is cut to a whole
        // number, so a fraction would not show in the rule.
        std::string rule = "." + std::string(font->cssClass) + " { font-size: " + std::to_string(int(font->size))
            + "px; font-weight: " + std::to_string(font->weight) + "; }";
        EXPECT_NE(sheet.find(rule), std::string::npos) << rule;
    }
}

class KitLookTest : public DesignWidgetTest {};

TEST_F(KitLookTest, SheetParsesAndItsNamedColoursResolve)
{
    EXPECT_EQ(testing::loadDesignSheet(), "");
    Gtk::Box box;
    auto floor = namedColor(box, "kit_floor");
    ASSERT_TRUE(floor);
    // A GdkRGBA holds floats and the constants are doubles, so they agree only to within rounding.
    EXPECT_NEAR(floor->red, KitColor::floor.red, 1e-6);
    EXPECT_NEAR(floor->blue, KitColor::floor.blue, 1e-6);
    auto control = namedColor(box, "kit_control_floor");
    ASSERT_TRUE(control);
    EXPECT_NEAR(control->alpha, 0.70, 1e-6);
    EXPECT_NEAR(control->green, KitColor::floor.green, 1e-6);
}

TEST_F(KitLookTest, HighContrastRaisesTheContrastAwareWhites)
{
    AdwSettings* settings = adw_settings_get_default();
    adw_settings_start_override(settings);
    // Contrast is forced to normal before the look is installed, so the starting values do not
    // depend on the desktop the test runs on.
    adw_settings_override_high_contrast(settings, false);
    KitLook::install();
    Gtk::Box box;
    window->set_child(box);
    EXPECT_EQ(KitLook::contrast(), Contrast::normal);
    EXPECT_NEAR(namedColor(box, "kit_text_secondary")->alpha, 0.80, 1e-6);

    int notified = 0;
    auto connection = KitLook::changed().connect([&] { ++notified; });
    adw_settings_override_high_contrast(settings, true);
    EXPECT_EQ(KitLook::contrast(), Contrast::high);
    // Read without running the main loop: the new contrast and its notification must be in place
    // when the override call returns.
    EXPECT_EQ(notified, 1);
    // The high-contrast variants take over under the same names: secondary text goes from 0.80 to
    // 0.86, so widgets need not name another colour.
    EXPECT_NEAR(namedColor(box, "kit_text_secondary")->alpha, 0.86, 1e-6);
    EXPECT_NEAR(namedColor(box, "kit_text_tertiary")->alpha, 0.72, 1e-6);
    EXPECT_NEAR(namedColor(box, "kit_hairline")->alpha, 0.24, 1e-6);
    // Fixed whites stay as they are.
    EXPECT_NEAR(namedColor(box, "kit_text_primary")->alpha, 0.92, 1e-6);

    adw_settings_override_high_contrast(settings, false);
    // The way back has to work too: the hairline returns from 0.24 to its normal 0.09.
    EXPECT_NEAR(namedColor(box, "kit_hairline")->alpha, 0.09, 1e-6);
    connection.disconnect();
    // Hands the setting back to the desktop. The listener is disconnected first, so it does not
    // hear a change this may cause.
    adw_settings_end_override(settings);
}

TEST_F(KitLookTest, ReduceTransparencyNotifiesOnlyOnChange)
{
    int notified = 0;
    auto connection = KitLook::changed().connect([&] { ++notified; });
    KitLook::setReduceTransparency(true);
    // Repeats the value already set. The three calls make two changes, and only those are counted.
    KitLook::setReduceTransparency(true);
    EXPECT_TRUE(KitLook::reduceTransparency());
    KitLook::setReduceTransparency(false);
    EXPECT_EQ(notified, 2);
    connection.disconnect();
}

} // namespace
} // namespace tavro
