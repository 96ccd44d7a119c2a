// Where the page card and the sidebar go for each layout, the resize handle
// and the peek strip.
#include "UiFixture.h"

#include "platform/UserDefaults.h"
#include "store/AppearancePreferences.h"
#include "window/PageInsets.h"
#include "browser/SidebarFrame.h"
#include "browser/SidebarPeekEdge.h"
#include "browser/SidebarResizeHandle.h"

#include <gtkmm/box.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Tests the sidebar from plain geometry up to live widgets. The first three tests need no display:
// they pass layout values, mostly built by this helper at a width of 244, through the inset, slide
// and cursor calculations and compare exact numbers. The later ones open a window through
// UiFixture and drive the resize handle, the peek edge and the frame, reading back the window's
// state, its peek tracking and the stored defaults. The helper lets peeking through only for a
// hidden sidebar.
SidebarLayout layout(bool hidden, SidebarSide side, WindowStyle style = WindowStyle::glassControls,
    bool fullScreen = false, bool peeking = false)
{
    return SidebarLayout { hidden, hidden && peeking, 244, fullScreen, style, side };
}

} // namespace

TEST(PageInsets, ThePageSitsBesideAShownSidebarAndBelowTheButtonsItWouldMeet)
{
    WindowButtonSides right { .left = false, .right = true }; // GNOME's
    WindowButtonSides left { .left = true, .right = false };
    // Buttons reaching down to 40 push the page to 40 instead of 34, but only where they lie over
    // it: above a right-hand sidebar the same buttons leave the top at 8. With neither side set
    // the 40 is ignored.
    WindowButtonSides tallRight { .left = false, .right = true, .bottom = 40 }; // a theme's larger buttons
    struct Row {
        const char* name;
        SidebarLayout layout;
        WindowButtonSides buttons;
        // Read as left, right, top, bottom. Full screen leaves no room for buttons, so a hidden
        // sidebar with buttons on the left gives a top of 8 there and 34 in a window.
        PageInsets expected;
    } rows[] = {
        { "left sidebar, buttons on the right", layout(false, SidebarSide::left), right, { 244, 8, 34, 8 } },
        { "left sidebar, buttons on the left", layout(false, SidebarSide::left), left, { 244, 8, 8, 8 } },
        { "right sidebar, buttons on the left", layout(false, SidebarSide::right), left, { 8, 244, 34, 8 } },
        { "right sidebar, buttons on the right", layout(false, SidebarSide::right), right, { 8, 244, 8, 8 } },
        { "glass sidebar floats 16 more", layout(false, SidebarSide::left, WindowStyle::glassSidebar), left,
            { 260, 8, 8, 8 } },
        { "hidden", layout(true, SidebarSide::left), right, { 8, 8, 34, 8 } },
        { "peeking counts as hidden", layout(true, SidebarSide::right, WindowStyle::solid, false, true), left,
            { 8, 8, 34, 8 } },
        { "hidden in full screen", layout(true, SidebarSide::left, WindowStyle::solid, true), left, { 8, 8, 8, 8 } },
        { "shown in full screen", layout(false, SidebarSide::right, WindowStyle::solid, true), left,
            { 8, 244, 8, 8 } },
        { "tall buttons over the page", layout(false, SidebarSide::left), tallRight, { 244, 8, 40, 8 } },
        { "tall buttons over a hidden sidebar's page", layout(true, SidebarSide::left), tallRight,
            { 8, 8, 40, 8 } },
        { "tall buttons under the sidebar", layout(false, SidebarSide::right), tallRight, { 8, 244, 8, 8 } },
        { "hidden without buttons", layout(true, SidebarSide::left), WindowButtonSides { false, false, 40 },
            { 8, 8, 34, 8 } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PageInsets::of(row.layout, row.buttons), row.expected);
    }
}

TEST(SidebarLayout, AHiddenSidebarSlidesOutByItsWidthAndSixtyOrFadesWhereItStands)
{
    // 244 plus 60 is 304, negative on the left and positive on the right, so each sidebar leaves
    // through its own edge.
    EXPECT_EQ(layout(true, SidebarSide::left).slideOffset(false), -304);
    EXPECT_EQ(layout(true, SidebarSide::right).slideOffset(false), 304);
    EXPECT_EQ(layout(true, SidebarSide::left).slideOffset(true), 0) << "reduced motion fades instead";
    EXPECT_EQ(layout(true, SidebarSide::left).opacity(true), 0);
    EXPECT_EQ(layout(true, SidebarSide::left, WindowStyle::solid, false, true).slideOffset(false), 0) << "peeking";
    EXPECT_EQ(layout(false, SidebarSide::left).slideOffset(false), 0);

    // A hidden sidebar must give up the pointer, because one that only fades still stands over the
    // page.
    EXPECT_TRUE(layout(false, SidebarSide::left).takesPointer());
    EXPECT_FALSE(layout(true, SidebarSide::left).takesPointer());
    EXPECT_TRUE(layout(true, SidebarSide::left, WindowStyle::solid, false, true).takesPointer());

    EXPECT_EQ(layout(false, SidebarSide::left).controlsRowHeight(), 38);
    EXPECT_EQ(layout(false, SidebarSide::left, WindowStyle::glassSidebar).controlsRowHeight(), 30);
    EXPECT_EQ(layout(true, SidebarSide::left).controlsRowHeight(), 30);
}

TEST(SidebarLayout, TheResizeCursorOffersOnlyTheDirectionsStillOpen)
{
    struct Row {
        SidebarSide side;
        // Directions are the handle's, so they mirror with the side: at 200 a left sidebar can
        // only grow, which is rightward, and a right one leftward. The 390 row lies past 380 and
        // must still offer only the way back.
        double width;
        ResizeDirections expected;
    } rows[] = {
        { SidebarSide::left, 200, ResizeDirections::rightward }, // grows only
        { SidebarSide::left, 380, ResizeDirections::leftward },
        { SidebarSide::left, 300, ResizeDirections::both },
        { SidebarSide::right, 200, ResizeDirections::leftward },
        { SidebarSide::right, 390, ResizeDirections::rightward },
    };
    for (auto& row : rows)
        EXPECT_EQ(resizeDirections(row.side, row.width), row.expected) << row.width;
    EXPECT_STREQ(resizeCursorName(ResizeDirections::both), "col-resize");
}

TEST_F(UiFixture, DraggingTheHandleResizesHoldsThePeekAndStoresTheWidthAtTheEnd)
{
    auto window = openWindow();
    window->toggleSidebar();
    window->revealSidebar();
    // The hold checked below matters only while a peek is open, so the test stops here if none
    // began.
    ASSERT_TRUE(window->isSidebarPeeking.get());
    SidebarResizeHandle handle(window);

    handle.dragChanged(30);
    EXPECT_EQ(window->sidebarWidth.get(), 274);
    EXPECT_TRUE(window->peekTracking().holds.contains(SidebarPeekHold::resize));
    // Counted from 244 or from 274, a move of -100 ends below 200, so the width stops there.
    handle.dragChanged(-100);
    EXPECT_EQ(window->sidebarWidth.get(), 200) << "held within its limits";
    EXPECT_FALSE(defaults->object("mac.sidebarWidth")) << "stored once, at the end";
    handle.dragEnded();
    EXPECT_FALSE(window->peekTracking().holds.contains(SidebarPeekHold::resize));
    EXPECT_EQ(defaults->doubleForKey("mac.sidebarWidth"), 200);

    // A right-hand sidebar widens as its handle moves left.
    window->appearance()->setSidebarSide(SidebarSide::right);
    // This drag starts from the 200 the last one left, and -50 adds 50 on this side.
    handle.dragChanged(-50);
    handle.dragEnded();
    EXPECT_EQ(window->sidebarWidth.get(), 250);

    // A double click stores the width itself, with no dragEnded to follow.
    handle.doubleClicked();
    EXPECT_EQ(window->sidebarWidth.get(), 244);
    EXPECT_EQ(defaults->doubleForKey("mac.sidebarWidth"), 244);
}

TEST_F(UiFixture, APointerStillRestingWhereThePeekLeftItStartsNoNewPeek)
{
    // Half a point or more on either axis is a move; less on both is rest.
    struct Row {
        const char* name;
        WindowPoint to;
        bool peeks;
    } rows[] = {
        { "not moved", { 3, 200 }, false },
        { "just under half a point on both axes", { 3.49, 199.51 }, false },
        { "exactly half a point in x", { 3.5, 200 }, true },
        { "exactly half a point in y", { 3, 199.5 }, true },
        { "exactly half a point back in x", { 2.5, 200 }, true },
        { "over half a point", { 3, 201 }, true },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = openWindow();
        if (!window->isSidebarHidden.get())
            window->toggleSidebar(); // the last window's choice may carry over
        // Set by hand, as if a peek had just ended here. 3.49 and 199.51 are each 0.49 away and
        // count as rest; 3.5, 2.5 and 199.5 are 0.5 away and start a peek. Those halves are exact
        // in binary, so rounding cannot blur the limit.
        window->peekTracking().edgeRestingPoint = WindowPoint { 3, 200 };
        SidebarPeekEdge::pointerMoved(*window, row.to);
        EXPECT_EQ(window->isSidebarPeeking.get(), row.peeks);
        EXPECT_EQ(window->peekTracking().edgeRestingPoint.has_value(), !row.peeks)
            << "a move forgets where the pointer rested";
    }

    EXPECT_TRUE(SidebarPeekEdge::sidebarTakes(Gdk::ContentFormats::create("text/uri-list")));
    EXPECT_FALSE(SidebarPeekEdge::sidebarTakes(Gdk::ContentFormats::create("image/png")));
}

TEST_F(UiFixture, TheFramePlacesItsSidebarForEachLayout)
{
    auto window = openWindow();
    auto* column = Gtk::make_managed<Gtk::Box>();
    auto* frame = Gtk::make_managed<SidebarFrame>(window, *column, nullptr);
    frame->setLayout(layout(false, SidebarSide::left), false, false);
    show(*frame, 600, 500);
    EXPECT_EQ(frame->get_width(), 244);
    EXPECT_TRUE(frame->get_can_target());

    frame->setLayout(layout(true, SidebarSide::left), false, false);
    // The target is where the slide will end, so it can be checked without waiting for frames.
    EXPECT_EQ(frame->targetOffset(), -304);
    EXPECT_FALSE(frame->get_can_target());
    frame->setLayout(layout(true, SidebarSide::left, WindowStyle::glassSidebar, false, true), false, false);
    EXPECT_EQ(frame->targetOffset(), 0) << "a peek slides it in";
    EXPECT_TRUE(frame->get_can_target());
    EXPECT_EQ(frame->get_width(), 244);
    // The column's height follows only with a layout pass, unlike the offset and targeting above.
    settle();
    EXPECT_EQ(column->get_height(), 500 - 16) << "8 points above and below a peek";

    // True asks for reduced motion: the offset stays 0 where false gave 304 to one side.
    frame->setLayout(layout(true, SidebarSide::right), true, false);
    EXPECT_EQ(frame->targetOffset(), 0);
    EXPECT_EQ(frame->get_opacity(), 0) << "with reduced motion it fades where it stands";
}
