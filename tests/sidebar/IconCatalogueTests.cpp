// The icon catalogue and the sidebar's style sheet: every symbol the
// interface names draws an icon that exists, and the space colours in the
// style sheet are the model's.
#include "SidebarTestEnvironment.h"

#include "design/IconCatalogue.h"
#include "platform/Resources.h"
#include "store/SpaceColor.h"
#include "store/SpaceSymbols.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace tavro::testing {
namespace {

TEST(IconCatalogueTest, EverySymbolDrawsAnIconOfTheTheme)
{
    // The theme lookup needs a display, so the test is skipped where there is none.
    if (!initialiseSidebarWidgetsOnce())
        GTEST_SKIP() << "no display";
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // Called for its side effect, so it has to come before the lookups below; the returned name is
    // not needed.
    iconNameForSymbol("house"); // adds the shipped icons
    for (auto& entry : IconCatalogue::entries()) {
        SCOPED_TRACE(std::string(entry.symbol));
        EXPECT_TRUE(gtk_icon_theme_has_icon(theme, std::string(entry.iconName).c_str()));
    }
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, std::string(IconCatalogue::fallbackIconName).c_str()));
}

TEST(IconCatalogueTest, EverySpaceSymbolHasItsOwnIconAndUnknownSymbolsFallBack)
{
    for (auto& symbol : suggestedSpaceSymbols()) {
        SCOPED_TRACE(symbol);
        auto icon = iconNameForSymbol(symbol);
        // This one suggested symbol may draw the fallback icon; it still has to meet the suffix
        // check below.
        if (symbol != "circle.hexagongrid") {
            EXPECT_NE(icon, IconCatalogue::fallbackIconName);
        }
        // GTK recolours icons whose names end in "-symbolic" to suit the text around them.
        EXPECT_TRUE(icon.ends_with("-symbolic"));
    }
    EXPECT_EQ(iconNameForSymbol("no.such.symbol"), IconCatalogue::fallbackIconName);
    EXPECT_EQ(iconNameForSymbol(""), IconCatalogue::fallbackIconName);
    // A list kept by hand: a symbol newly used by the interface is checked here only once it is
    // added.
    for (const char* symbol : { "xmark", "folder", "chevron.right", "chevron.down", "video.fill", "mic.fill",
             "hand.raised", "ellipsis", "plus", "pencil", "trash", "arrow.clockwise", "sidebar.left",
             "sidebar.right", "chevron.left" }) {
        SCOPED_TRACE(symbol);
        EXPECT_NE(iconNameForSymbol(symbol), IconCatalogue::fallbackIconName);
    }
}

TEST(SidebarStyleSheetTest, ItParsesAndItsSpaceColoursAreTheModels)
{
    if (!initialiseSidebarWidgetsOnce())
        GTEST_SKIP() << "no display";
    EXPECT_EQ(sidebarStyleSheetErrors(), "");

    std::ifstream file(resourcePath("css/sidebar.css"));
    std::stringstream text;
    text << file.rdbuf();
    // The match results below point into this string, so it has to outlive them. A file that
    // cannot be read leaves it empty, and the first colour's search then fails.
    std::string sheet = text.str();
    for (auto color : SpaceColor::allCases()) {
        std::string name(color.rawValue());
        SCOPED_TRACE(name);
        std::smatch found;
        // The name goes into the pattern as it is, so it must hold no characters special to
        // regular expressions. The three groups capture the percentages of red, green and blue.
        std::regex definition("@define-color sidebar_accent_" + name + " rgb\\(([0-9.]+)%, ([0-9.]+)%, ([0-9.]+)%\\);");
        // An assertion and not an expectation, because the captured groups are read right after
        // it.
        ASSERT_TRUE(std::regex_search(sheet, found, definition));
        auto rgb = color.color();
        // The sheet writes percent and the model holds shares of 1. The tolerance of half a
        // percent allows rounding to whole percents: 0.456 written as 46% is off by 0.004.
        EXPECT_NEAR(std::stod(found[1]) / 100, rgb.red, 0.005);
        EXPECT_NEAR(std::stod(found[2]) / 100, rgb.green, 0.005);
        EXPECT_NEAR(std::stod(found[3]) / 100, rgb.blue, 0.005);
        // The trailing space makes the whole class name match, so a longer name that merely begins
        // the same way does not count.
        EXPECT_NE(sheet.find(".space-accent-" + name + " "), std::string::npos);
    }
}

} // namespace
} // namespace tavro::testing
