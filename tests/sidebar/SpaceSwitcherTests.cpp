// The space switcher: its layout by space count and sidebar width, what each
// symbol reads out, and the row on screen (symbols in store order, a click
// switches, the New Space button asks for the editor).
#include "SidebarFixture.h"

#include "design/IconButton.h"
#include "design/IconCatalogue.h"
#include "sidebar/LibraryButton.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/SpaceSwitcher.h"
#include "sidebar/SpaceSymbol.h"
#include "support/RenderedWindow.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>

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

TEST_F(SpaceSwitcherTest, TheNewSpaceButtonAsksForTheEditor)
{
    SpaceSwitcher switcher(window);
    click(switcher.newSpaceButton());
    EXPECT_TRUE(window->isCreatingSpace.get());
    window->requestEditSpace(space);
    EXPECT_FALSE(window->isCreatingSpace.get()) << "one editor at a time";
    EXPECT_EQ(window->spaceInEditor.get(), store->space(space));
}

TEST_F(SpaceSwitcherTest, TheScrollingStripFadesItsClippedEndsAndOtherLayoutsKeepThem)
{
    for (int i = 1; i < 14; ++i)
        addSpace(("Space " + std::to_string(i)).c_str());
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    ASSERT_EQ(switcher.mode(), SwitcherLayout::Mode::scrolling);
    auto adjustment = switcher.strip().get_hadjustment();
    ASSERT_TRUE(waitFor([&] { return adjustment->get_upper() > adjustment->get_page_size() + 10; }));
    turnMainLoop();
    double end = adjustment->get_upper() - adjustment->get_page_size();
    // Half a point of either end still counts as not clipped.
    struct Row {
        const char* name;
        double offset;
        ScrollOverflow overflow;
    } rows[] = {
        { "at the start", 0, { false, true } },
        { "half a point in", 0.5, { false, true } },
        { "just past half a point", 0.6, { true, true } },
        { "in the middle", end / 2, { true, true } },
        { "just short of the end's half point", end - 0.6, { true, true } },
        { "within half a point of the end", end - 0.4, { true, false } },
        { "at the end", end, { true, false } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        adjustment->set_value(row.offset);
        EXPECT_EQ(switcher.overflow(), row.overflow);
        auto& fade = switcher.edgeFade();
        EXPECT_EQ(fade.overflow(), row.overflow);
        EXPECT_TRUE(waitFor([&] {
            return fade.topStrength() == (row.overflow.top ? 1 : 0) && fade.bottomStrength() == (row.overflow.bottom ? 1 : 0);
        })) << fade.topStrength() << " " << fade.bottomStrength();
    }

    // Wide enough for dots: nothing scrolls or fades, and the scrolling
    // layout comes back with the ends it had.
    window->setSidebarWidth(380);
    ASSERT_EQ(switcher.mode(), SwitcherLayout::Mode::dots);
    EXPECT_EQ(switcher.overflow(), (ScrollOverflow { true, false }));
    EXPECT_EQ(switcher.edgeFade().overflow(), ScrollOverflow {});
    EXPECT_EQ(switcher.edgeFade().topStrength(), 0);
    turnMainLoop();
    EXPECT_EQ(switcher.overflow(), (ScrollOverflow { true, false }));
    window->setSidebarWidth(244);
    EXPECT_EQ(switcher.edgeFade().overflow(), (ScrollOverflow { true, false }));
    EXPECT_EQ(switcher.edgeFade().topStrength(), 1);
}

TEST_F(SpaceSwitcherTest, AHorizontalFadeDimsOnlyTheClippedEndAlongTheAxis)
{
    // A solid child: what the mask lets through shows as its colour.
    auto* solid = Gtk::make_managed<Gtk::DrawingArea>();
    solid->set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cairo, int, int) {
        cairo->set_source_rgb(1, 0, 0);
        cairo->paint();
    });
    ScrollEdgeFade fade(*solid, SwitcherLayout::edgeFadeLength, Gtk::Orientation::HORIZONTAL);
    fade.set_size_request(240, 30);
    fade.set_halign(Gtk::Align::START);
    fade.set_valign(Gtk::Align::START);
    auto shown = show(fade, 300, 60);
    fade.setOverflow({ true, false }, false);
    turnMainLoop();
    auto rendered = renderWindow(*shown.window);
    ASSERT_TRUE(rendered);
    auto redAt = [&](double x, double y) {
        auto colour = rendered->at(fade, x, y);
        EXPECT_TRUE(colour);
        // Over the window's own background, the red shows as much as the mask lets it.
        return colour ? colour->red * colour->alpha - colour->green * colour->alpha : 0.0;
    };
    double full = redAt(120, 15);
    EXPECT_GT(full, 0.9);
    EXPECT_LT(redAt(1, 15), 0.1) << "the clipped leading end fades out at its edge";
    double halfway = redAt(28, 15);
    EXPECT_GT(halfway, 0.3);
    EXPECT_LT(halfway, 0.7);
    EXPECT_NEAR(redAt(60, 15), full, 0.02) << "shown in full past the fade's 56 points";
    EXPECT_NEAR(redAt(238, 15), full, 0.02) << "the trailing end is not clipped";
    EXPECT_NEAR(redAt(120, 0), full, 0.02) << "nothing fades across the axis";
    EXPECT_NEAR(redAt(120, 29), full, 0.02);
}

} // namespace
} // namespace tavro::testing
