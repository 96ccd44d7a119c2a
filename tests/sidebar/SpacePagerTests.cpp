// The space pager on screen: it builds the pages near the current one, slides
// to the page of a space switched elsewhere, lets a swipe switch only once,
// and under Reduce Motion swaps pages in place with only the current one
// taking input.
#include "SidebarFixture.h"

#include "design/SpaceSwipeColor.h"
#include "favicon/FaviconStore.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpacePager.h"
#include "sidebar/SpringMotion.h"
#include "sidebar/TabRow.h"
#include "sidebar/SelectionFillLayer.h"

#include <gtkmm/snapshot.h>
#include <gtkmm/widgetpaintable.h>

#include <cmath>

namespace tavro::testing {
namespace {

class SpacePagerTest : public SidebarFixture {
protected:
    std::vector<Uuid> ids;
    std::shared_ptr<SpaceSwipeColor> swipe = std::make_shared<SpaceSwipeColor>();
    int switches = 0;
    Connection switchCount;

    void addSpaces(int count)
    {
        ids = { space };
        for (int i = 1; i < count; ++i)
            ids.push_back(addSpace(("Space " + std::to_string(i)).c_str())->id());
        switchCount = window->currentSpaceID.changed.connect([this] { ++switches; });
    }

    static void setAnimations(bool enabled)
    {
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(enabled), nullptr);
    }
    void TearDown() override
    {
        setAnimations(true);
        SpringMotion::setPaceForTesting(1);
        SidebarFixture::TearDown();
    }

    // The lines of text a widget draws now.
    static int drawnTexts(Gtk::Widget& widget)
    {
        auto paintable = Gtk::WidgetPaintable::create(widget);
        auto snapshot = Gtk::Snapshot::create();
        paintable->snapshot(snapshot, widget.get_width(), widget.get_height());
        auto* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
        int texts = countTexts(node);
        if (node)
            gsk_render_node_unref(node);
        return texts;
    }
    static int countTexts(GskRenderNode* node)
    {
        if (!node)
            return 0;
        switch (gsk_render_node_get_node_type(node)) {
        case GSK_TEXT_NODE:
            return 1;
        case GSK_CONTAINER_NODE: {
            int texts = 0;
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                texts += countTexts(gsk_container_node_get_child(node, i));
            return texts;
        }
        case GSK_TRANSFORM_NODE:
            return countTexts(gsk_transform_node_get_child(node));
        case GSK_OPACITY_NODE:
            return countTexts(gsk_opacity_node_get_child(node));
        case GSK_CLIP_NODE:
            return countTexts(gsk_clip_node_get_child(node));
        case GSK_ROUNDED_CLIP_NODE:
            return countTexts(gsk_rounded_clip_node_get_child(node));
        case GSK_SHADOW_NODE:
            return countTexts(gsk_shadow_node_get_child(node));
        case GSK_COLOR_MATRIX_NODE:
            return countTexts(gsk_color_matrix_node_get_child(node));
        case GSK_DEBUG_NODE:
            return countTexts(gsk_debug_node_get_child(node));
        case GSK_BLEND_NODE:
            return countTexts(gsk_blend_node_get_bottom_child(node)) + countTexts(gsk_blend_node_get_top_child(node));
        case GSK_CROSS_FADE_NODE:
            return countTexts(gsk_cross_fade_node_get_start_child(node)) + countTexts(gsk_cross_fade_node_get_end_child(node));
        default:
            return 0;
        }
    }

    // At rest on a page, with every page laid out.
    static bool restsOn(SpacePager& pager, int page)
    {
        return !pager.isSliding() && std::abs(pager.position() - page) < 1e-6
            && pager.state().pages() == pager.pageCount();
    }
};

TEST_F(SpacePagerTest, APageIsBuiltForTheCurrentSpaceAndItsNeighboursAndForOthersWhenSwitchedTo)
{
    addSpaces(5);
    window->switchToSpace(ids[1], true);
    switches = 0;
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1); }));
    EXPECT_EQ(pager.builtPageCount(), 3u);
    EXPECT_TRUE(pager.builtPage(ids[0]) && pager.builtPage(ids[2]));
    EXPECT_FALSE(pager.builtPage(ids[4]));
    EXPECT_TRUE(pager.builtPage(ids[1])->isOnScreen());
    EXPECT_FALSE(pager.builtPage(ids[0])->isOnScreen()) << "a page off screen is not drawn";

    window->switchToSpace(ids[4], true);
    ASSERT_TRUE(pager.builtPage(ids[4]));
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 4); }));
    EXPECT_EQ(pager.builtPage(ids[4])->get_allocation().get_x(), 0);
    EXPECT_EQ(switches, 1);
}

TEST_F(SpacePagerTest, ASwitchElsewhereSlidesThroughThePagesBetween)
{
    addSpaces(3);
    SpringMotion::setPaceForTesting(8);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    window->stepSpace(true);
    bool sawBetween = false;
    EXPECT_TRUE(waitFor([&] {
        sawBetween |= pager.position() > 0.01 && pager.position() < 0.99;
        return restsOn(pager, 1);
    }));
    EXPECT_TRUE(sawBetween) << "a slide, not a jump";
    EXPECT_FALSE(pager.state().jump());
}

TEST_F(SpacePagerTest, ASwipeSwitchesOnceAndNotAgainWhenTheSpaceWasSwitchedMeanwhile)
{
    addSpaces(3);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));

    // A plain swipe to the next page.
    pager.beginSwipe();
    pager.updateSwipe(0.4);
    EXPECT_TRUE(swipe->blend.get()) << "the window is tinted while the pages move";
    pager.endSwipe(0, 1);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1) && !pager.state().isSwiping(); }));
    EXPECT_EQ(window->currentSpaceID.get(), ids[1]);
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(swipe->blend.get());

    // A swipe back while the keyboard moves on to the third space: the
    // swipe comes to rest there and switches nothing.
    switches = 0;
    pager.beginSwipe();
    pager.updateSwipe(0.7);
    window->switchToSpace(ids[2], true);
    pager.endSwipe(-2, 0);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 2) && !pager.state().isSwiping(); }));
    EXPECT_EQ(window->currentSpaceID.get(), ids[2]);
    EXPECT_EQ(switches, 1) << "only the keyboard's switch";
}

TEST_F(SpacePagerTest, UnderReduceMotionPagesSwapInPlaceAndOnlyTheCurrentTakesInput)
{
    addSpaces(3);
    setAnimations(false);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    window->switchToSpace(ids[2], true);
    EXPECT_DOUBLE_EQ(pager.position(), 2) << "moved at once";
    EXPECT_TRUE(waitFor([&] { return !pager.state().jump(); }));
    turnMainLoop();
    auto* current = pager.builtPage(ids[2]);
    auto* other = pager.builtPage(ids[1]);
    ASSERT_TRUE(current && other);
    EXPECT_EQ(current->get_allocation().get_x(), 0);
    EXPECT_EQ(other->get_allocation().get_x(), 0) << "every page stays in place";
    EXPECT_DOUBLE_EQ(current->get_opacity(), 1);
    EXPECT_DOUBLE_EQ(other->get_opacity(), 0);
    EXPECT_TRUE(current->get_can_target());
    EXPECT_FALSE(other->get_can_target());
}

// Under Reduce Motion a switch shows the new page in the very next frame the
// window draws: the old page's hold and the instant fade come before it.
// That holds too for a switch whose frame is already due as it is made (the
// switch took longer than a frame): the frame clock then paints before any
// idle turn of the main loop.
TEST_F(SpacePagerTest, UnderReduceMotionTheNextFrameShowsTheNewPage)
{
    addSpaces(3);
    setAnimations(false);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0) && pager.builtPage(ids[1]); }));
    turnMainLoop();
    auto* clock = gtk_widget_get_frame_clock(pager.Gtk::Widget::gobj());
    ASSERT_TRUE(clock);
    struct Seen {
        SpacePager* pager;
        std::shared_ptr<WindowState> window;
        Uuid from, to;
        bool inFrame = false, switched = false;
        int frames = 0;
        bool oldShown = false, newShown = false;
    };
    for (bool inFrame : { false, true }) {
        SCOPED_TRACE(inFrame ? "made as a frame begins" : "made between frames");
        auto from = window->currentSpaceID.get();
        auto to = ids[*pager.state().index(from) + 1];
        Seen seen { &pager, window, from, to, inFrame };
        auto begins = g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](Seen* seen) {
            if (seen->inFrame && !seen->switched) {
                seen->window->switchToSpace(seen->to, true);
                seen->switched = true;
            }
        }), &seen);
        auto painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Seen* seen) {
            if (!seen->switched || seen->frames++ > 0)
                return;
            seen->oldShown = seen->pager->builtPage(seen->from)->isOnScreen();
            seen->newShown = seen->pager->builtPage(seen->to)->isOnScreen();
        }), &seen);

        if (inFrame) {
            gtk_widget_queue_draw(pager.Gtk::Widget::gobj());
        } else {
            window->switchToSpace(to, true);
            seen.switched = true;
        }
        EXPECT_TRUE(waitFor([&] { return seen.frames > 0; }));
        g_signal_handler_disconnect(clock, begins);
        g_signal_handler_disconnect(clock, painted);
        EXPECT_TRUE(seen.newShown);
        EXPECT_FALSE(seen.oldShown);
        EXPECT_TRUE(waitFor([&] { return !pager.state().jump() && restsOn(pager, *pager.state().index(to)); }));
        turnMainLoop();
    }
}

// The pager decides which pages show as it switches, not while the window
// lays itself out: a page coming on screen changes its rows (their focus,
// the selection it held back while away), and rows changed in the middle of
// a layout can leave the sidebar without an allocation for the frame that
// is painted next, which then shows no sidebar at all.
TEST_F(SpacePagerTest, UnderReduceMotionEachFrameStartsWithThePageItShowsOnScreen)
{
    addSpaces(3);
    looseTabs(ids[1], { "a.example", "b.example" });
    setAnimations(false);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0) && pager.builtPage(ids[1]); }));
    turnMainLoop();
    auto* clock = gtk_widget_get_frame_clock(pager.Gtk::Widget::gobj());
    ASSERT_TRUE(clock);
    struct Seen {
        SpacePager* pager;
        Uuid to;
        int frames = 0;
        std::vector<int> late; // frames that began with the new page shown but not on screen
    } seen { &pager, ids[1] };
    auto handler = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](Seen* seen) {
        auto& state = seen->pager->state();
        if (state.pageOpacity(seen->to) > 0 && !seen->pager->builtPage(seen->to)->isOnScreen())
            seen->late.push_back(seen->frames);
        ++seen->frames;
    }), &seen);

    window->switchToSpace(ids[1], true);
    ASSERT_TRUE(window->selectedEntryID.get());
    EXPECT_TRUE(waitFor([&] { return !pager.state().jump() && restsOn(pager, 1) && seen.frames > 0; }));
    g_signal_handler_disconnect(clock, handler);
    EXPECT_TRUE(pager.builtPage(ids[1])->isOnScreen());
    EXPECT_EQ(seen.late, std::vector<int> {}) << "of " << seen.frames << " frames";
}

TEST_F(SpacePagerTest, ANewSpaceShowsItsPageOnceLaidOutAndADeletedOneLosesIt)
{
    addSpaces(2);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    auto made = addSpace("Made now");
    window->switchToSpace(made->id(), true);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 2) && !pager.state().pending(); }));
    ASSERT_TRUE(pager.builtPage(made->id()));

    store->deleteSpace(store->space(ids[1]));
    EXPECT_FALSE(pager.builtPage(ids[1]));
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1); })) << "the current page keeps the screen";
}

// A page that leaves the screen for the space beside it stays mapped, so
// coming back maps none of its rows again; off screen it is not drawn, takes
// no input and no keyboard focus, and the focus it held goes.
TEST_F(SpacePagerTest, APageOffScreenStaysMappedButIsNeitherDrawnNorReached)
{
    addSpaces(2);
    auto few = looseTabs(ids[0], { "a.example" });
    looseTabs(ids[1], { "b1.example", "b2.example", "b3.example", "b4.example", "b5.example", "b6.example",
                          "b7.example", "b8.example" });
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0) && pager.builtPage(ids[1]); }));
    auto* first = pager.builtPage(ids[0]);
    auto* second = pager.builtPage(ids[1]);
    turnMainLoop();
    int textsOnFirst = drawnTexts(pager);
    auto* row = first->tabRow(few[0]->id());
    ASSERT_TRUE(row);
    row->button().grab_focus();
    ASSERT_TRUE(row->button().has_focus());

    window->switchToSpace(ids[1], true);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 1); }));
    turnMainLoop();
    EXPECT_TRUE(first->get_mapped()) << "kept mapped";
    EXPECT_FALSE(first->isOnScreen());
    EXPECT_FALSE(first->get_can_target());
    EXPECT_FALSE(row->button().has_focus()) << "the focus leaves a page that goes";
    int textsOnSecond = drawnTexts(pager);
    EXPECT_GE(textsOnSecond, textsOnFirst + 7) << "the second page's rows are drawn";

    // The keyboard goes round the window without entering the page off screen.
    for (int step = 0; step < 40; ++step) {
        shown->child_focus(Gtk::DirectionType::TAB_FORWARD);
        auto* focus = shown->get_focus();
        ASSERT_FALSE(focus && (focus == first || focus->is_ancestor(*first))) << "step " << step;
    }

    window->switchToSpace(ids[0], true);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    turnMainLoop();
    EXPECT_EQ(drawnTexts(pager), textsOnFirst) << "only the page on screen is drawn";
    EXPECT_TRUE(first->get_can_target());
    row->button().grab_focus();
    EXPECT_TRUE(row->button().has_focus()) << "the page on screen takes the keyboard again";
    EXPECT_TRUE(second->get_mapped());
}

// Pages further than one space from the current one leave the window's
// visible widgets once the window is idle (the pointer passing from one
// widget to another restyles every visible widget of a window); the pages
// beside the current one stay, and a far page shows again, rows and all,
// when its space is switched to.
TEST_F(SpacePagerTest, PagesFarFromTheCurrentOneAreHiddenAndShowAgainWhenSwitchedTo)
{
    addSpaces(4);
    looseTabs(ids[0], { "a1.example", "a2.example", "a3.example" });
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0) && pager.builtPage(ids[1]); }));
    auto* first = pager.builtPage(ids[0]);
    turnMainLoop();
    int textsOnFirst = drawnTexts(pager);

    window->switchToSpace(ids[3], true);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 3); }));
    EXPECT_TRUE(waitFor([&] { return !first->get_visible() && !pager.builtPage(ids[1])->get_visible(); }))
        << "the pages two and three spaces away are hidden";
    EXPECT_FALSE(first->get_mapped());
    EXPECT_TRUE(pager.builtPage(ids[2])->get_mapped()) << "the page beside the current one stays";
    EXPECT_TRUE(pager.builtPage(ids[3])->get_mapped());

    // The first frame painted at rest on the far page shows its rows.
    struct Painted {
        SpacePager* pager;
        std::optional<int> texts;
    } painted { &pager, std::nullopt };
    auto* clock = gtk_widget_get_frame_clock(pager.Gtk::Widget::gobj());
    ASSERT_TRUE(clock);
    auto handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Painted* painted) {
        if (!painted->texts && restsOn(*painted->pager, 0))
            painted->texts = drawnTexts(*painted->pager);
    }), &painted);
    window->switchToSpace(ids[0], true);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 0) && painted.texts; }));
    g_signal_handler_disconnect(clock, handler);
    EXPECT_TRUE(first->get_mapped());
    EXPECT_TRUE(first->isOnScreen());
    EXPECT_EQ(painted.texts, textsOnFirst) << "the page comes back with its rows";
    EXPECT_TRUE(waitFor([&] { return pager.builtPage(ids[1])->get_visible() && !pager.builtPage(ids[3])->get_visible(); }))
        << "the page beside shows again and the far one goes";
}

// A page off screen lets a selection wait; it shows it as soon as it comes on
// screen (here in a swipe) or its space becomes the current one, its rows in
// folders too.
TEST_F(SpacePagerTest, APageOffScreenShowsTheSelectionOnceItShows)
{
    addSpaces(3);
    auto loose = looseTabs(ids[1], { "b1.example", "b2.example" });
    auto [folder, inFolder] = folderWith(ids[1], { "f1.example" });
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    auto* page = pager.builtPage(ids[1]);
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->isOnScreen());
    auto selectedOnPage = [&](const std::shared_ptr<SidebarEntry>& entry) {
        auto* row = page->tabRow(entry->id());
        SelectionFillKey key { entry->id(), entry->folderID() };
        auto& handOver = page->fillLayer().handOver();
        return row && row->isSelected() && (handOver.settled == key || handOver.destination == key);
    };

    window->setSelectedEntryID(loose[0]->id());
    pager.beginSwipe();
    pager.updateSwipe(0.5);
    EXPECT_TRUE(waitFor([&] { return page->isOnScreen(); }));
    EXPECT_TRUE(selectedOnPage(loose[0]));
    pager.endSwipe(0, 0);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0) && !pager.state().isSwiping() && !page->isOnScreen(); }));

    window->setSelectedEntryID(inFolder[0]->id());
    window->setCurrentSpaceID(ids[1]);
    EXPECT_TRUE(selectedOnPage(inFolder[0])) << "caught up at once, before the page is laid out";
    EXPECT_FALSE(page->tabRow(loose[0]->id())->isSelected());
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1); }));
}

} // namespace
} // namespace tavro::testing
