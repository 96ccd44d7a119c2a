// The pinned grid: where its tiles stand for one to many pinned tabs, what a
// tile says of its site, and what a click on a tile and on its blocked mark
// do.
#include "SidebarFixture.h"
#include "support/PrivateDisplay.h"
#include "engine/PageSessionTesting.h"

#include "engine/PageSession.h"
#include "favicon/FaviconStore.h"
#include "favicon/FaviconView.h"

#include <set>
#include "sidebar/CaptureGlyphSlot.h"
#include "sidebar/PinnedGrid.h"
#include "sidebar/PinnedGridLayout.h"
#include "sidebar/PinnedTile.h"
#include "sidebar/SpringMotion.h"
#include "sidebar/TabMenuPopover.h"
#include "sidebar/SidebarView.h"
#include "store/Tab.h"
#include "window/SidebarDragSession.h"

#include <gtkmm/box.h>

namespace tavro::testing {
namespace {

// Adds two helpers to the base fixture, whose store, window, pages and space the tests use: one
// pins a run of tabs, the other measures where a widget was laid out.
class PinnedGridTest : public SidebarFixture {
protected:
    // Host names start again at site0 on each call, so a second call in one test adds tabs whose
    // hosts repeat the first ones. Only the new entries are returned; those pinned earlier stay in
    // the store.
    std::vector<std::shared_ptr<SidebarEntry>> pinned(int count)
    {
        std::vector<std::shared_ptr<SidebarEntry>> entries;
        for (int index = 0; index < count; ++index)
            entries.push_back(pinnedTab(("site" + std::to_string(index) + ".example").c_str()));
        return entries;
    }

    // Measures in the coordinates of `in`, so a negative y means the widget reaches above it. The
    // check is an EXPECT because a function that returns a value can't hold an ASSERT.
    static graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& in)
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), in.gobj(), &bounds));
        return bounds;
    }
};

TEST(PinnedGridLayoutTest, TilesFillFourColumnsAndWrapIntoRows)
{
    // An area 200 wide: tiles (200 - 18) / 4 = 45.5 wide, 51.5 apart.
    struct Case {
        int index;
        PinnedTileFrame frame;
    } cases[] = {
        { 0, { 0, 10, 45.5, 38 } },
        { 1, { 51.5, 10, 45.5, 38 } },
        { 3, { 154.5, 10, 45.5, 38 } },
        { 4, { 0, 54, 45.5, 38 } }, // the fifth tile starts the second row
        { 9, { 51.5, 98, 45.5, 38 } },
    };
    // The column is the index modulo 4 and the row the index divided by 4. Index 9 is column 1 of
    // row 2: x is 51.5 and y is 10 + 2 * (38 + 6) = 98.
    for (auto& test : cases) {
        SCOPED_TRACE(test.index);
        EXPECT_EQ(pinnedGrid::tileFrame(test.index, 200), test.frame);
    }
    // A width too small for the spacings still gives every tile a width.
    EXPECT_EQ(pinnedGrid::tileWidth(10), 1);
}

TEST(PinnedGridLayoutTest, TheDropMarkerStandsInTheSpacingBeforeItsPlaceOrAfterTheLastTile)
{
    // An area 200 wide: tiles 45.5 wide, 51.5 apart; the marker 2 wide
    // and a tile high, its middle 3 points from the tile's edge.
    struct Case {
        const char* name;
        int index;
        int tiles;
        // Empty when there is no tile to stand beside, so callers must check it before taking the
        // frame.
        std::optional<PinnedTileFrame> frame;
    } cases[] = {
        { "before the first tile", 0, 3, PinnedTileFrame { -4, 10, 2, 38 } },
        { "before the second", 1, 3, PinnedTileFrame { 47.5, 10, 2, 38 } },
        { "after a full row's last tile, in its row", 4, 4, PinnedTileFrame { 202, 10, 2, 38 } },
        { "before the fifth, in the second row", 4, 5, PinnedTileFrame { -4, 54, 2, 38 } },
        { "a stale index past the end: after the last", 9, 5, PinnedTileFrame { 47.5, 54, 2, 38 } },
        { "a stale index before the start", -3, 5, PinnedTileFrame { -4, 10, 2, 38 } },
        { "no tiles", 0, 0, std::nullopt },
    };
    // Before a tile the marker's left edge is the tile's x less 3 for the middle and 1 for half
    // its width: 51.5 - 4 = 47.5. After the last tile it is the right edge plus 3 less 1: 154.5 +
    // 45.5 + 2 = 202, which keeps it in the full row instead of starting a new one. Index 9 of 5
    // tiles is treated as 5, so it lands at 45.5 + 2 = 47.5 in the second row.
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(pinnedGrid::dropMarkerFrame(test.index, test.tiles, 200), test.frame);
    }
    // The line is inset by 4 on both sides, 200 - 8 = 192. It is 2 high and starts at -1, so it
    // straddles the grid's top edge.
    EXPECT_EQ(pinnedGrid::dropLineFrame(200), (PinnedTileFrame { 4, -1, 192, 2 })) << "on the top edge, 4 in";
}

TEST(PinnedGridLayoutTest, AnnouncesThePinnedSiteBeforeWhereTheTabHasGone)
{
    struct Case {
        const char* home;
        const char* current;
        const char* label;
    } cases[] = {
        { "https://www.Mail.example/inbox", "https://elsewhere.example/", "mail.example" },
        { nullptr, "https://WWW.www.news.example/", "www.news.example" }, // one "www." only
        { "file:///home/notes.txt", "https://docs.example/", "docs.example" }, // no host: the next address
        { nullptr, nullptr, "Title" },
        { "about:blank", nullptr, "Title" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.label);
        // A null pointer becomes an empty optional here and never reaches the parser.
        auto address = [](const char* text) { return text ? Url::parse(text) : std::nullopt; };
        EXPECT_EQ(pinnedTileLabel(address(test.home), address(test.current), "Title"), test.label);
    }
}

// With one row or more the height is 20 + 38 * rows + 6 * (rows - 1); nine pins need three rows,
// so 20 + 114 + 12 = 146. With no pins just the 10 of bottom margin is left.
TEST_F(PinnedGridTest, TheAreaGrowsByARowForEveryFourPinnedTabs)
{
    // Heights: the bottom margin alone, then 10 above, rows of 38 six apart
    // and 10 below.
    struct Case {
        int pins;
        int height;
        int rows;
    } cases[] = { { 0, 10, 0 }, { 1, 58, 1 }, { 4, 58, 1 }, { 5, 102, 2 }, { 9, 146, 3 } };
    // Pinned tabs stay in the store from one case to the next, so each round pins just the
    // difference: 0, 1, 3, 1, then 4 more. The cases must therefore stay in ascending order of
    // pins.
    int made = 0;
    for (auto& test : cases) {
        SCOPED_TRACE(test.pins);
        pinned(test.pins - made);
        made = test.pins;
        PinnedGrid grid(window, FaviconStore::inMemory());
        auto shown = show(grid, 200, 300);
        // Without this the grid would fill the 300 of height it is given, and its own height could
        // not be read.
        grid.set_valign(Gtk::Align::START);
        ASSERT_EQ(int(grid.tiles().size()), test.pins);
        EXPECT_TRUE(waitFor([&] { return grid.get_height() == test.height; })) << grid.get_height();
        EXPECT_EQ(pinnedGrid::rows(test.pins), test.rows);
        for (int index = 0; index < test.pins; ++index) {
            auto bounds = boundsIn(*grid.tiles()[index], grid);
            auto frame = pinnedGrid::tileFrame(index, grid.get_width());
            // Frames can fall on fractions such as 45.5 while GTK allocates whole pixels, so x and
            // width get some leeway. The y and height are whole numbers and must match exactly.
            EXPECT_NEAR(bounds.origin.x, frame.x, 0.5) << index;
            EXPECT_EQ(bounds.origin.y, frame.y) << index;
            EXPECT_NEAR(bounds.size.width, frame.width, 1) << index;
            EXPECT_EQ(bounds.size.height, 38) << index;
        }
        grid.unparent();
    }
}

TEST_F(PinnedGridTest, FollowsThePinnedOrderAndKeepsTheTilesThatStay)
{
    auto entries = pinned(3);
    PinnedGrid grid(window, FaviconStore::inMemory());
    // Held from before the moves, so that comparing pointers later proves the tile was kept and
    // moved, not built again for the same tab.
    auto* kept = grid.tile(entries[2]->id());
    ASSERT_TRUE(kept);

    // The order goes from 0, 1, 2 to 2, 0, 1, and unpinning entry 1 then leaves 2, 0.
    store->moveEntry(entries[2], SidebarDestination::pinned(0));
    // Unpinned, a tab leaves the grid for its space's rows.
    store->moveEntry(entries[1], SidebarDestination::loose(space, 0));
    // The main loop isn't turned between the moves and these checks, so the grid has to follow the
    // store within the call that changes it.
    ASSERT_EQ(grid.tiles().size(), 2u);
    EXPECT_EQ(grid.tiles()[0], kept);
    EXPECT_EQ(grid.tiles()[1]->entry(), entries[0]);
    // Keyboard focus walks the tiles in the same order.
    EXPECT_EQ(grid.get_first_child(), kept);
    EXPECT_FALSE(grid.tile(entries[1]->id()));
}

TEST_F(PinnedGridTest, AClickOnATileSelectsItsTabAndTheTileShowsItSelected)
{
    auto entries = pinned(2);
    SidebarView view(window, FaviconStore::inMemory());
    auto& grid = view.pinnedGrid();
    auto* second = grid.tile(entries[1]->id());
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isSelected());

    // The click goes to the tile's button, and the window's selection is what changes; the tile's
    // state and the "selected" class then follow it with no turn of the main loop.
    click(second->button());
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(entries[1]->id()));
    EXPECT_TRUE(second->isSelected());
    EXPECT_TRUE(second->button().has_css_class("selected"));
    EXPECT_FALSE(grid.tile(entries[0]->id())->button().has_css_class("selected"));

    // Selecting the other tile must also take the class off the first one, since one tab at a time
    // is selected.
    click(grid.tile(entries[0]->id())->button());
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(entries[0]->id()));
    EXPECT_FALSE(second->button().has_css_class("selected"));
}

TEST_F(PinnedGridTest, ATileHasItsTabsMenuAsARowHas)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    auto entries = pinned(2);
    auto* view = Gtk::make_managed<SidebarView>(window, FaviconStore::inMemory());
    auto shown = show(*view);
    auto* tile = view->pinnedGrid().tile(entries[1]->id());
    ASSERT_TRUE(tile);
    auto& menu = tile->menu();
    menu.open();
    // A popover is not sure to be mapped by the time open() returns, so the test waits for it
    // before reading the menu.
    ASSERT_TRUE(waitFor([&] { return menu.get_mapped(); }));
    // The expected list is asked of the window for the same entry, so this holds the tile to the
    // window's menu and not to a fixed list of items.
    EXPECT_EQ(menu.items(), window->tabMenuItems(*entries[1]));
    // run() takes a position among the actions, so the position is looked up by kind and the test
    // survives a reordered menu. The ASSERT below keeps the end position from being run when the
    // action is absent.
    auto unpin = std::find(menu.actions().begin(), menu.actions().end(), TabMenuAction::of(TabMenuAction::Kind::unpin));
    ASSERT_NE(unpin, menu.actions().end());
    menu.run(int(unpin - menu.actions().begin()));
    // Looks the tile up by id again, because unpinning takes it out of the grid and the earlier
    // pointer may no longer be good.
    EXPECT_TRUE(waitFor([&] { return store->pinnedEntries().size() == 1 && !view->pinnedGrid().tile(entries[1]->id()); }));
}

TEST_F(PinnedGridTest, ABlockedMarkShowsWhileThePageHasBlockedAndOpensTheSiteMenu)
{
    auto entries = pinned(2);
    store->tab(*entries[1])->setTitle("Mail");
    PinnedGrid grid(window, FaviconStore::inMemory());
    auto* tile = grid.tile(entries[1]->id());
    // Drawing tiles starts no page, and a tile without one has blocked nothing.
    EXPECT_TRUE(pages->sessions().empty());
    EXPECT_FALSE(tile->blockedMark().get_visible());
    EXPECT_EQ(tile->helpText(), "Mail");

    // This asks for the page session outright, since drawing the tile did not start one.
    auto session = pages->session(*entries[1]);
    // The site menu is later expected to open for this committed address, so it has to be set
    // before the mark is clicked.
    PageSessionTesting::set(session->committedPage, url("https://site1.example/"));
    // Selection ends on the other tab. The later click on the mark can then be seen to select this
    // one as well as open the menu.
    window->select(entries[1]);
    window->select(entries[0]);
    turnMainLoop();
    PageNotes notes;
    notes.blockedCount = 2;
    PageSessionTesting::assign(session->pageNotes, notes);
    ASSERT_TRUE(waitFor([&] { return tile->blockedMark().get_visible(); }));
    EXPECT_EQ(tile->blockedCount(), 2);
    // The help text puts the tab's title before the count, while the mark's own tooltip gives the
    // count alone.
    EXPECT_EQ(tile->helpText(), "Mail, 2 pop-ups or redirects blocked");
    EXPECT_EQ(tile->blockedMark().get_tooltip_text(), "2 pop-ups or redirects blocked");

    EXPECT_FALSE(window->siteMenu.get());
    // One click has two effects: the tab becomes selected, and the window's site menu is set to
    // the address of that tab's committed page.
    click(tile->blockedMark());
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(entries[1]->id()));
    EXPECT_EQ(window->siteMenu.get(), std::optional(url("https://site1.example/")));

    // Fresh notes carry no blocked count, so the mark goes and the help text shrinks back to the
    // title, both without waiting.
    PageSessionTesting::assign(session->pageNotes, PageNotes());
    EXPECT_FALSE(tile->blockedMark().get_visible());
    EXPECT_EQ(tile->helpText(), "Mail");
}

TEST_F(PinnedGridTest, ATileWithoutAnAddressShowsItsPinnedSitesIcon)
{
    auto entry = pinnedTab("mail.example");
    entry->setHomeURL(url("https://mail.example/"));
    // With no current address the icon falls back to the home address set above.
    store->tab(*entry)->setURL(std::nullopt);
    PinnedGrid grid(window, FaviconStore::inMemory());
    auto* tile = grid.tile(entry->id());
    EXPECT_EQ(tile->favicon().url(), std::optional(url("https://mail.example/")));
    EXPECT_EQ(tile->accessibleLabel(), "mail.example");

    store->tab(*entry)->setURL(url("https://other.example/"));
    // Icon and label rank the two addresses in opposite ways: the icon prefers where the tab is
    // now, the label prefers the pinned site. After moving to other.example the icon changes and
    // the label stays.
    EXPECT_EQ(tile->favicon().url(), std::optional(url("https://other.example/")));
    EXPECT_EQ(tile->accessibleLabel(), "mail.example");
}

// A tile has no words beside its icon: without an icon it shows a letter
// square, and sites on bare addresses, which give no letter of their own,
// take theirs from the page's name rather than all showing one globe.
TEST_F(PinnedGridTest, TilesWithoutIconsShowLetterSquaresThatTellThemApart)
{
    // The first host gives its own letter, M, although the title starts with I. The three bare
    // addresses have none to give, so they take B, W and Q from their titles.
    struct Case {
        const char* host;
        const char* title;
        const char* letter;
    } cases[] = {
        { "mail.example", "Inbox", "M" },
        { "127.0.0.1:8080", "Build status", "B" },
        { "127.0.0.2:8080", "Wiki", "W" },
        { "[::1]:9000", "Queue", "Q" },
    };
    std::vector<std::shared_ptr<SidebarEntry>> entries;
    for (auto& c : cases) {
        entries.push_back(pinnedTab(c.host));
        store->tab(*entries.back())->setTitle(c.title);
    }
    // The favicon store starts empty and in memory, so no tile finds an icon and each must fall
    // back to its letter.
    PinnedGrid grid(window, FaviconStore::inMemory());
    auto shown = show(grid);
    std::set<double> hues;
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(cases[i].host);
        auto& favicon = grid.tile(entries[i]->id())->favicon();
        EXPECT_EQ(favicon.shown(), FaviconView::Shown::letter);
        EXPECT_EQ(favicon.letter().letter, std::optional<std::string>(cases[i].letter));
        // A set drops duplicates, so its size equals the number of tabs only if no two squares
        // share a hue.
        hues.insert(favicon.letter().hue);
    }
    EXPECT_EQ(hues.size(), entries.size()) << "each square its own colour";

    // A new name brings its letter.
    store->tab(*entries[1])->setTitle("Alerts");
    // The letter follows the title at once, from B to A, without the grid being rebuilt.
    EXPECT_EQ(grid.tile(entries[1]->id())->favicon().letter().letter, std::optional<std::string>("A"));
}

TEST_F(PinnedGridTest, AnEmptyGridTakesDropsOnAStripWhileAnItemIsDraggedAndAHoverOpensOneGap)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto* view = Gtk::make_managed<SidebarView>(window, FaviconStore::inMemory());
    auto shown = show(*view);
    auto& grid = view->pinnedGrid();
    auto& session = SidebarDragSession::shared();
    // The drag session is shared by the whole process. Ending it in a destructor means that an
    // ASSERT that returns early can't leave a drag running for the next test.
    struct EndDrag {
        SidebarDragSession& session;
        ~EndDrag() { session.end(); }
    } endDrag { session };
    // A point 8 above the empty area, over the address pill: only the strip
    // reaches there, and drops find their area as the pointer does.
    auto pickAboveGrid = [&] {
        // The point is given in the grid's coordinates, where y -8 lies above its top, and has to
        // be translated because pick() works in the view's. It returns the widget a pointer there
        // would hit, so stacking and hit testing are checked too.
        double x = 0, y = 0;
        grid.translate_coordinates(*view, grid.get_width() / 2.0, -8, x, y);
        return view->pick(x, y);
    };
    ASSERT_EQ(grid.get_height(), 10);
    EXPECT_FALSE(grid.dropStrip().get_child_visible());
    EXPECT_NE(pickAboveGrid(), &grid.dropStrip());

    session.begin(SidebarDragged::entry(tabs[0]->id()));
    turnMainLoop();
    ASSERT_TRUE(grid.dropStrip().get_child_visible());
    auto strip = boundsIn(grid.dropStrip(), grid);
    // The empty area is 10 high and the strip 25, so with their bottoms level the strip starts at
    // 10 - 25 = -15.
    EXPECT_EQ(strip.origin.y, -15) << "25 high, its bottom on the area's";
    EXPECT_EQ(strip.size.height, 25);
    EXPECT_EQ(strip.size.width, grid.get_width());
    EXPECT_EQ(pickAboveGrid(), &grid.dropStrip());
    EXPECT_EQ(grid.get_height(), 10) << "the strip takes no room";
    // GTK returns null when the state matches and otherwise a newly allocated description, which
    // the caller frees. The strip must be hidden from assistive technology, as it exists just to
    // catch drops.
    char* mismatch = gtk_test_accessible_check_state(
        GTK_ACCESSIBLE(grid.dropStrip().gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
    EXPECT_FALSE(mismatch) << mismatch;
    g_free(mismatch);

    // Hovered, the grid opens one gap tile where the first tile will stand;
    // the strip stays where the pointer is.
    session.setHover(SidebarDropTarget::pinnedGrid(0), window->id());
    // Waits for the end of the motion: the height of one full row, 10 + 38 + 10 = 58, and a gap
    // faded in almost fully.
    EXPECT_TRUE(waitFor([&] {
        return grid.get_height() == 58 && grid.gap().get_child_visible() && grid.gap().get_opacity() > 0.99;
    })) << grid.get_height() << " " << grid.gap().get_opacity();
    auto gap = boundsIn(grid.gap(), grid);
    auto frame = pinnedGrid::tileFrame(0, grid.get_width());
    EXPECT_EQ(gap.origin.y, frame.y);
    EXPECT_EQ(gap.size.height, 38);
    EXPECT_NEAR(gap.size.width, frame.width, 1);
    EXPECT_EQ(pickAboveGrid(), &grid.dropStrip());
    {
        // Under Reduce Motion no gap opens and nothing moves.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        struct AnimationsBack {
            ~AnimationsBack() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr); }
        } back;
        // The hover already stands on this target, so it is cleared and set again to be taken up
        // afresh with animations off. The predicate accepts every target, so whichever hover the
        // window has is dropped.
        session.clearHover(window->id(), [](const SidebarDropTarget&) { return true; });
        session.setHover(SidebarDropTarget::pinnedGrid(0), window->id());
        EXPECT_TRUE(waitFor([&] { return grid.get_height() == 10; })) << grid.get_height();
        EXPECT_FALSE(grid.gap().get_child_visible());
    }

    session.end();
    EXPECT_TRUE(waitFor([&] { return grid.get_height() == 10 && !grid.dropStrip().get_child_visible(); }));
    EXPECT_FALSE(grid.gap().get_child_visible());
    EXPECT_NE(pickAboveGrid(), &grid.dropStrip());

    // With a pinned tab the grid itself takes drops: no strip.
    pinnedTab("pinned.example");
    // Nothing was dropped in the first drag, so the tab is still loose and can be dragged again.
    session.begin(SidebarDragged::entry(tabs[0]->id()));
    turnMainLoop();
    EXPECT_FALSE(grid.dropStrip().get_child_visible());
}

TEST_F(PinnedGridTest, TilesSlideToMakeRoomAndTheGapFadesAndGrowsIn)
{
    pinned(4);
    PinnedGrid grid(window, FaviconStore::inMemory());
    auto shown = show(grid, 200, 300);
    grid.set_valign(Gtk::Align::START);
    auto& session = SidebarDragSession::shared();
    // Both the pace and the drag session outlive the test, so they are restored even after a
    // failed ASSERT. In a full run the drag has already ended by then, so end() is also called
    // with no drag under way.
    struct Restore {
        SidebarDragSession& session;
        ~Restore()
        {
            SpringMotion::setPaceForTesting(1);
            session.end();
        }
    } restore { session };
    auto& first = *grid.tiles()[0];
    turnMainLoop();
    ASSERT_EQ(boundsIn(first, grid).origin.x, 0);
    // The first tile has to travel one whole column, from x 0 to where the second tile stands.
    double room = pinnedGrid::tileFrame(1, grid.get_width()).x;
    double tile = pinnedGrid::tileFrame(0, grid.get_width()).width;

    // A hundred times slower than designed, so the motion can be caught
    // under way however many frames a busy machine skips.
    SpringMotion::setPaceForTesting(100);
    session.begin(SidebarDragged::entry(looseTabs(space, { "a.example" })[0]->id()));
    session.setHover(SidebarDropTarget::pinnedGrid(0), window->id());
    // The bounds leave out both resting places by more than a pixel, so only a tile caught in
    // motion passes; one that jumped straight to its new place would time out.
    EXPECT_TRUE(waitFor([&] {
        double x = boundsIn(first, grid).origin.x;
        return x > 1 && x < room - 1;
    })) << "the first tile slides over: " << boundsIn(first, grid).origin.x;
    EXPECT_TRUE(waitFor([&] {
        double opacity = grid.gap().get_opacity();
        return opacity > 0.01 && opacity < 0.99 && boundsIn(grid.gap(), grid).size.width < tile - 1;
    })) << "the gap fades and grows in: " << grid.gap().get_opacity();
    auto growing = boundsIn(grid.gap(), grid);
    // The gap keeps its middle on the middle of the full tile while it widens, so the centre can
    // be checked at whatever moment the measurement falls.
    EXPECT_NEAR(growing.origin.x + growing.size.width / 2, tile / 2, 1) << "about its centre";

    // At the designed pace the cells arrive (the hover leaves and comes
    // back to start the motions afresh).
    SpringMotion::setPaceForTesting(1);
    session.clearHover(window->id(), [](const SidebarDropTarget&) { return true; });
    turnMainLoop();
    session.setHover(SidebarDropTarget::pinnedGrid(0), window->id());
    // All the parts must be at rest together: the tile one column over, and the gap opaque, full
    // width and at x 0.
    EXPECT_TRUE(waitFor([&] {
        auto gap = boundsIn(grid.gap(), grid);
        return std::abs(boundsIn(first, grid).origin.x - room) <= 0.5 && grid.gap().get_opacity() > 0.99
            && std::abs(gap.size.width - tile) < 1 && gap.origin.x == 0;
    })) << boundsIn(first, grid).origin.x << " " << grid.gap().get_opacity();

    // The drag ends: the gap goes and the tile slides back.
    session.end();
    EXPECT_TRUE(waitFor([&] { return boundsIn(first, grid).origin.x == 0 && !grid.gap().get_child_visible(); }))
        << boundsIn(first, grid).origin.x;
}

TEST_F(PinnedGridTest, UnderReduceMotionTheTilesStayAndAMarkerShowsWhereTheDropLands)
{
    auto entries = pinned(4);
    PinnedGrid grid(window, FaviconStore::inMemory());
    auto shown = show(grid, 200, 300);
    grid.set_valign(Gtk::Align::START);
    auto& session = SidebarDragSession::shared();
    // Animations are switched off partway through, so they are turned on again here along with
    // ending the drag, however the test leaves.
    struct Restore {
        SidebarDragSession& session;
        ~Restore()
        {
            session.end();
            g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
        }
    } restore { session };
    auto hover = [&](int index) {
        session.setHover(SidebarDropTarget::pinnedGrid(index), window->id());
        turnMainLoop();
    };
    // The four tiles fill one row, so each must have the first row's y of 10 as well as its usual
    // x.
    auto tilesInPlace = [&] {
        for (int index = 0; index < 4; ++index) {
            auto bounds = boundsIn(*grid.tiles()[index], grid);
            if (std::abs(bounds.origin.x - pinnedGrid::tileFrame(index, grid.get_width()).x) > 0.5 || bounds.origin.y != 10)
                return false;
        }
        return true;
    };
    // The frame can be dereferenced because four tiles are pinned whenever this runs. A failed
    // ASSERT leaves just this lambda, and the test goes on.
    auto expectMarkerAt = [&](int index) {
        ASSERT_TRUE(grid.dropMarker().get_child_visible());
        auto marker = boundsIn(grid.dropMarker(), grid);
        auto frame = *pinnedGrid::dropMarkerFrame(index, 4, grid.get_width());
        EXPECT_NEAR(marker.origin.x, frame.x, 0.5);
        EXPECT_EQ(marker.origin.y, frame.y);
        EXPECT_EQ(marker.size.width, 2);
        EXPECT_EQ(marker.size.height, 38);
    };

    // With animations a gap opens and no mark shows.
    session.begin(SidebarDragged::entry(looseTabs(space, { "a.example" })[0]->id()));
    hover(4);
    // Index 4 puts the gap in a fifth cell, which starts a second row: 10 + 38 + 6 + 38 + 10 =
    // 102.
    EXPECT_TRUE(waitFor([&] { return grid.get_height() == 102 && grid.gap().get_child_visible(); })) << grid.get_height();
    EXPECT_FALSE(grid.dropMarker().get_child_visible());

    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    // Hovering a new index while the drag goes on makes the grid take up the changed setting: the
    // gap closes and the height returns to one row, 58.
    hover(3);
    EXPECT_TRUE(waitFor([&] { return grid.get_height() == 58; })) << "no gap, no new row: " << grid.get_height();
    EXPECT_FALSE(grid.gap().get_child_visible());
    EXPECT_TRUE(tilesInPlace());
    expectMarkerAt(3);
    hover(4);
    expectMarkerAt(4);
    EXPECT_GT(boundsIn(grid.dropMarker(), grid).origin.x, boundsIn(*grid.tiles()[3], grid).origin.x) << "after the last tile";
    EXPECT_FALSE(grid.dropLine().get_child_visible());
    // If the marker could be a target, it would take the pointer from the grid as soon as it
    // appeared under it.
    EXPECT_FALSE(grid.dropMarker().get_can_target()) << "the pointer passes through to the grid";

    // Another area's hover, then none: the marker goes.
    session.setHover(SidebarDropTarget::todayTop(space), window->id());
    turnMainLoop();
    EXPECT_FALSE(grid.dropMarker().get_child_visible());
    hover(0);
    expectMarkerAt(0);
    session.end();
    turnMainLoop();
    EXPECT_FALSE(grid.dropMarker().get_child_visible());

    // Nothing pinned: a line along the top edge instead.
    for (auto& entry : entries)
        store->moveEntry(entry, SidebarDestination::loose(space, 0));
    // The dragged tab is one that was just unpinned, so the grid is empty and there is no tile to
    // set a marker beside.
    session.begin(SidebarDragged::entry(entries[0]->id()));
    hover(0);
    EXPECT_TRUE(waitFor([&] { return grid.get_height() == 10; })) << grid.get_height();
    ASSERT_TRUE(grid.dropLine().get_child_visible());
    EXPECT_FALSE(grid.dropMarker().get_child_visible());
    auto line = boundsIn(grid.dropLine(), grid);
    auto frame = pinnedGrid::dropLineFrame(grid.get_width());
    EXPECT_EQ(line.origin.x, frame.x);
    // The line starts above the grid's own top, so half of its 2 points lie outside the grid's
    // bounds.
    EXPECT_EQ(line.origin.y, -1);
    EXPECT_EQ(line.size.height, 2);
    EXPECT_NEAR(line.size.width, frame.width, 1);
    session.end();
    turnMainLoop();
    EXPECT_FALSE(grid.dropLine().get_child_visible());
}

} // namespace
} // namespace tavro::testing
