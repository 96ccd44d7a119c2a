// The space switcher: its layout by space count and sidebar width, what each
// symbol reads out, and the row on screen (symbols in store order, a click
// switches, the New Space button asks for the editor).
#include "SidebarFixture.h"

#include "design/IconButton.h"
#include "design/IconCatalogue.h"
#include "sidebar/LibraryButton.h"
#include "sidebar/SpaceSwitcher.h"
#include "sidebar/SpaceSymbol.h"

#include <gtkmm/adjustment.h>

namespace tavro::testing {
namespace {

TEST(SwitcherLayoutTest, TheStripShowsSymbolsThenDotsThenScrollsAsRoomRunsOut)
{
    using Mode = SwitcherLayout::Mode;
    struct Row {
        double width;
        int spaces;
        Mode mode;
    };
    const Row rows[] = {
        { 244, 0, Mode::symbols }, { 244, 1, Mode::symbols }, { 244, 7, Mode::symbols }, { 244, 8, Mode::dots },
        { 244, 9, Mode::scrolling }, { 200, 5, Mode::symbols }, { 200, 6, Mode::dots }, { 200, 7, Mode::scrolling },
        { 380, 12, Mode::symbols }, { 380, 13, Mode::dots }, { 380, 15, Mode::dots }, { 380, 16, Mode::scrolling },
        // No room at all: nothing to measure against.
        { 70, 9, Mode::symbols }, { 0, 9, Mode::symbols },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.spaces) + " spaces at width " + std::to_string(row.width));
        EXPECT_EQ(SwitcherLayout::mode(row.spaces, row.width), row.mode);
    }
    EXPECT_EQ(SwitcherLayout::availableWidth(244), 169);
}

TEST(SwitcherLayoutTest, TheLibraryDividerShowsOnlyWhenTheStripComesNearTheButton)
{
    struct Row {
        int spaces;
        bool reaches;
    };
    const Row rows[] = { { 0, false }, { 3, false }, { 5, false }, { 6, true }, { 8, true }, { 9, true } };
    for (auto& row : rows) {
        SCOPED_TRACE(row.spaces);
        EXPECT_EQ(SwitcherLayout::spacesReachLibrary(row.spaces, 169), row.reaches);
    }
    EXPECT_FALSE(SwitcherLayout::spacesReachLibrary(9, 0));
}

TEST(SwitcherLayoutTest, ASymbolReadsItsPlaceAndWhetherItIsCurrent)
{
    EXPECT_EQ(SwitcherLayout::positionText(0, 1, true), "Current, 1 of 1");
    EXPECT_EQ(SwitcherLayout::positionText(2, 5, false), "3 of 5");
    EXPECT_EQ(SwitcherLayout::positionText(1, 5, true), "Current, 2 of 5");
    EXPECT_EQ(SwitcherLayout::positionText(1233, 1234, false), "1234 of 1234") << "plain digits";
}

class SpaceSwitcherTest : public SidebarFixture {};

TEST_F(SpaceSwitcherTest, SymbolsFollowTheStoreAndAClickSwitchesToTheirSpace)
{
    auto second = addSpace("Second");
    auto third = addSpace("Third");
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    auto symbols = switcher.symbols();
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[1]->space(), second);
    EXPECT_TRUE(symbols[0]->isCurrent());
    EXPECT_EQ(symbols[0]->positionText(), "Current, 1 of 3");
    EXPECT_EQ(symbols[2]->positionText(), "3 of 3");
    EXPECT_FALSE(symbols[1]->isDot());

    click(*symbols[2]);
    EXPECT_EQ(window->currentSpaceID.get(), third->id());
    EXPECT_TRUE(switcher.symbol(third->id())->isCurrent());
    EXPECT_FALSE(switcher.symbol(space)->isCurrent());

    // A reorder keeps each symbol and puts it in its new place.
    auto* kept = switcher.symbol(second->id());
    store->moveSpace(second, 0);
    EXPECT_EQ(switcher.symbols().front(), kept);
    store->deleteSpace(second);
    EXPECT_EQ(switcher.symbols().size(), 2u);
    EXPECT_FALSE(switcher.symbol(second->id()));

    window->markClosed();
    click(*switcher.symbol(space));
    EXPECT_EQ(window->currentSpaceID.get(), third->id()) << "a closed window ignores clicks";
}

TEST_F(SpaceSwitcherTest, ANarrowSidebarShowsDotsBesideTheCurrentSymbolAndThenScrolls)
{
    for (int i = 1; i < 8; ++i)
        addSpace(("Space " + std::to_string(i)).c_str());
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    EXPECT_EQ(switcher.mode(), SwitcherLayout::Mode::dots);
    auto symbols = switcher.symbols();
    EXPECT_FALSE(symbols[0]->isDot()) << "the current space is always a symbol";
    EXPECT_TRUE(symbols[1]->isDot());
    EXPECT_TRUE(switcher.libraryButton().spacesReachIt());

    auto last = store->spaces().back();
    window->switchToSpace(last->id(), true);
    EXPECT_TRUE(symbols[0]->isDot());
    EXPECT_FALSE(switcher.symbol(last->id())->isDot());

    addSpace("Ninth");
    EXPECT_EQ(switcher.mode(), SwitcherLayout::Mode::scrolling);
    window->setSidebarWidth(380);
    EXPECT_EQ(switcher.mode(), SwitcherLayout::Mode::symbols);
}

TEST_F(SpaceSwitcherTest, TheScrollingStripKeepsTheCurrentSymbolInTheMiddle)
{
    for (int i = 1; i < 14; ++i)
        addSpace(("Space " + std::to_string(i)).c_str());
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    ASSERT_EQ(switcher.mode(), SwitcherLayout::Mode::scrolling);
    auto adjustment = switcher.strip().get_hadjustment();
    ASSERT_TRUE(waitFor([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 0) << "the first space is current";

    auto middle = store->spaces()[7];
    window->switchToSpace(middle->id(), true);
    auto* cell = switcher.symbol(middle->id());
    EXPECT_TRUE(waitFor([&] {
        double x = 0, y = 0;
        cell->translate_coordinates(switcher.strip(), 0, 0, x, y);
        double centre = x + cell->get_width() / 2.0;
        return std::abs(centre - switcher.strip().get_width() / 2.0) < 1.5;
    }));
}

TEST_F(SpaceSwitcherTest, SymbolsDrawTheirStoredSymbolThroughTheCatalogue)
{
    auto odd = addSpace("Odd");
    odd->setSymbol("no.such.symbol.anywhere");
    SpaceSwitcher switcher(window);
    EXPECT_EQ(odd->symbol(), "no.such.symbol.anywhere") << "the stored name stays";
    EXPECT_EQ(switcher.symbol(odd->id())->iconName(), IconCatalogue::fallbackIconName);
    EXPECT_EQ(switcher.symbol(space)->iconName(), iconNameForSymbol(store->space(space)->symbol()));
}

// A switch lights one symbol and dims another; their icons and tooltips stay
// unless the space's own symbol or name changes.
TEST_F(SpaceSwitcherTest, ASwitchSetsNoIconOrTooltipAgainUnlessTheSpaceChanges)
{
    auto second = addSpace("Second");
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    auto* symbol = switcher.symbol(second->id());
    int iconsSet = 0, tooltipsSet = 0;
    auto* image = const_cast<Gtk::Image&>(symbol->image()).gobj();
    auto icons = g_signal_connect_swapped(image, "notify::icon-name", G_CALLBACK(+[](int* count) { ++*count; }), &iconsSet);
    auto tooltips = g_signal_connect_swapped(
        symbol->Gtk::Widget::gobj(), "notify::tooltip-text", G_CALLBACK(+[](int* count) { ++*count; }), &tooltipsSet);

    window->switchToSpace(second->id(), true);
    window->switchToSpace(space, true);
    EXPECT_FALSE(symbol->isCurrent());
    EXPECT_EQ(iconsSet, 0);
    EXPECT_EQ(tooltipsSet, 0);

    second->setName("Renamed");
    second->setSymbol("leaf");
    EXPECT_EQ(symbol->get_tooltip_text(), "Renamed");
    EXPECT_EQ(symbol->image().get_icon_name().raw(), iconNameForSymbol("leaf"));
    EXPECT_GE(iconsSet, 1);
    EXPECT_GE(tooltipsSet, 1);
    g_signal_handler_disconnect(image, icons);
    g_signal_handler_disconnect(symbol->Gtk::Widget::gobj(), tooltips);
}

TEST_F(SpaceSwitcherTest, TheNewSpaceButtonAsksForTheEditor)
{
    SpaceSwitcher switcher(window);
    click(switcher.newSpaceButton());
    EXPECT_TRUE(window->isCreatingSpace.get());
    window->requestEditSpace(space);
    EXPECT_FALSE(window->isCreatingSpace.get()) << "one editor at a time";
    EXPECT_EQ(window->spaceInEditor.get(), store->space(space));
}

} // namespace
} // namespace tavro::testing
