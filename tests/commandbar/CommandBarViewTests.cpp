// The command bar on screen: where the panel goes, how the layer follows the
// window's command bar, what the rows show, what clicks on a row or the
// scrim do, and a picture of the bar open over a window for the record.
#include "CommandBarWidgetTesting.h"

#include "browser/PagePane.h"
#include "commandbar/CommandBarModel.h"
#include "commandbar/CommandBarPanel.h"
#include "commandbar/CommandBarView.h"
#include "engine/PageSession.h"
#include "engine/SpareWebView.h"
#include "engine/TavroWebView.h"
#include "favicon/FaviconStore.h"
#include "favicon/FaviconView.h"
#include "support/MainLoop.h"
#include "support/ManualScheduler.h"
#include "support/TestServer.h"
#include "window/WindowFixture.h"

#include "design/KitColor.h"
#include "design/ThemeShadow.h"
#include "store/HistoryEntry.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace tavro::testing {
namespace {

TEST(CommandBarPlacementFrames, TheBarIsCentredNarrowedAndPushedDown)
{
    struct Row {
        double width;
        double height;
        CommandBarPlacement::Frame frame;
    } rows[] = {
        { 500, 900, { 8, 198, 484 } },
        { 1200, 900, { 280, 198, 640 } },
        { 656, 500, { 8, 110, 640 } },
        { 10, 100, { 5, 22, 0 } }, // narrower than the margins: no width at all
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(CommandBarPlacement::frame(row.width, row.height), row.frame);
    }
}

TEST(CommandBarStyle, TheStyleSheetParses)
{
    if (!prepareWidgets())
        GTEST_SKIP() << "no display";
    EXPECT_EQ(loadCommandBarStyle(), "");
}

class CommandBarViewTests : public WindowFixture {
protected:
    void SetUp() override
    {
        if (!prepareWidgets())
            GTEST_SKIP() << "no display";
    }

    std::shared_ptr<WindowState> window = openWindow();

    std::vector<std::string> rowIDs(CommandBarView& view)
    {
        std::vector<std::string> ids;
        for (auto* row : view.panel()->rows())
            ids.push_back(row->result().id);
        return ids;
    }

    static void runIdleTurns()
    {
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }));
    }

    static void clickScrim(CommandBarScrim& scrim)
    {
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(scrim.gobj()));
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_GESTURE_CLICK(controller))
                g_signal_emit_by_name(controller, "released", 1, 10.0, 10.0);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
    }
};

TEST_F(CommandBarViewTests, TheLayerFollowsTheWindowsCommandBar)
{
    // A window that shows nothing opens with its bar standing in for a new
    // tab: a layer made then shows it at once.
    ASSERT_EQ(window->commandBar.get(), CommandBarMode::newTab);
    CommandBarView view(window, FaviconStore::inMemory());
    ASSERT_TRUE(view.model());
    EXPECT_EQ(view.model()->mode, CommandBarMode::newTab);
    EXPECT_TRUE(view.get_visible());
    CommandBarModel* first = view.model();

    // Opening again in the same mode keeps the bar as it is.
    window->openCommandBar(CommandBarMode::newTab);
    EXPECT_EQ(view.model(), first);

    window->dismissCommandBar();
    EXPECT_FALSE(view.model());
    runIdleTurns();
    EXPECT_FALSE(view.panel());
    EXPECT_FALSE(view.get_visible());

    CommandBarView closed(window, FaviconStore::inMemory());
    EXPECT_FALSE(closed.model());
    EXPECT_FALSE(closed.get_visible());

    window->openCommandBar(CommandBarMode::newTab);
    EXPECT_TRUE(view.model());
    EXPECT_TRUE(closed.model());
}

TEST_F(CommandBarViewTests, RowsShowTheirResults)
{
    looseTabs(space, { "one.example", "two.example" });
    CommandBarView view(window, FaviconStore::inMemory());
    window->openCommandBar(CommandBarMode::newTab);
    ASSERT_TRUE(view.panel());
    auto rows = view.panel()->rows();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rows[i]->showsFavicon()) << "tab rows show the site's icon";
        EXPECT_EQ(rows[i]->isHighlighted(), i == 0);
    }

    // A search row shows its symbol, no icon.
    view.model()->edit("two words", true);
    rows = view.panel()->rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]->result().id, "default");
    EXPECT_FALSE(rows[0]->showsFavicon());

}

TEST_F(CommandBarViewTests, WithoutResultsOnlyTheFieldRowShows)
{
    CommandBarView view(window, FaviconStore::inMemory());
    window->openCommandBar(CommandBarMode::newTab);
    EXPECT_TRUE(view.model()->results.get().empty());
    EXPECT_FALSE(view.panel()->showsResults());
    view.model()->edit("example", true);
    EXPECT_TRUE(view.panel()->showsResults());
}

TEST_F(CommandBarViewTests, RowsAreKeptByIdentityAsTheListChanges)
{
    looseTabs(space, { "one.example", "two.example", "three.example" });
    CommandBarView view(window, FaviconStore::inMemory());
    window->openCommandBar(CommandBarMode::newTab);
    auto before = view.panel()->rows();
    ASSERT_EQ(before.size(), 3u);

    view.model()->highlight(2);
    auto after = view.panel()->rows();
    EXPECT_EQ(after, before);
    EXPECT_TRUE(after[2]->isHighlighted());
    EXPECT_FALSE(after[0]->isHighlighted());
    // The return glyph keeps its room on every row but shows on one.
    EXPECT_EQ(after[0]->get_width(), after[2]->get_width());
}

TEST_F(CommandBarViewTests, TheListIsTwelvePlusFortyTwoPerRowHigh)
{
    looseTabs(space, { "one.example", "two.example", "three.example" });
    CommandBarView view(window, FaviconStore::inMemory());
    window->openCommandBar(CommandBarMode::newTab);
    auto rows = view.panel()->rows();
    ASSERT_EQ(rows.size(), 3u);
    int minimum = 0, natural = 0, ignored = 0;
    rows[0]->get_parent()->measure(Gtk::Orientation::VERTICAL, 600, minimum, natural, ignored, ignored);
    EXPECT_EQ(natural, 12 + 3 * 40 + 2 * 2);
}

TEST_F(CommandBarViewTests, ClickingARowCommitsThatRow)
{
    looseTabs(space, { "one.example", "two.example" });
    CommandBarView view(window, FaviconStore::inMemory());
    window->openCommandBar(CommandBarMode::newTab);
    auto rows = view.panel()->rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_FALSE(rows[1]->isHighlighted());
    auto clicked = rows[1]->result();
    g_signal_emit_by_name(rows[1]->gobj(), "clicked");

    ASSERT_TRUE(clicked.kind.entryID());
    EXPECT_EQ(window->selectedEntryID.get(), *clicked.kind.entryID());
    EXPECT_FALSE(window->commandBar.get());
    EXPECT_FALSE(view.model());
    runIdleTurns();
}

TEST_F(CommandBarViewTests, AClickOnTheScrimClosesTheBar)
{
    CommandBarView view(window, FaviconStore::inMemory());
    window->openCommandBar(CommandBarMode::newTab);
    clickScrim(view.scrim());
    EXPECT_FALSE(window->commandBar.get());
}

// The kinds of the nodes a widget draws now (as its parent would have it
// drawn in a frame), and the bounds of each kind's nodes put together.
struct DrawnNodes {
    std::map<GskRenderNodeType, int> counts;
    std::map<GskRenderNodeType, graphene_rect_t> bounds;
    std::map<GskRenderNodeType, std::vector<GskRenderNode*>> nodes; // alive while this is
    std::vector<GdkRGBA> colors;

    explicit DrawnNodes(Gtk::Widget& widget)
    {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gtk_widget_snapshot_child(GTK_WIDGET(widget.get_parent()->gobj()), GTK_WIDGET(widget.gobj()), snapshot);
        root_ = gtk_snapshot_free_to_node(snapshot);
        if (root_)
            add(root_);
    }
    ~DrawnNodes()
    {
        if (root_)
            gsk_render_node_unref(root_);
    }
    DrawnNodes(const DrawnNodes&) = delete;
    DrawnNodes& operator=(const DrawnNodes&) = delete;

    int operator[](GskRenderNodeType type) const { return counts.contains(type) ? counts.at(type) : 0; }

private:
    GskRenderNode* root_ = nullptr;

    void add(GskRenderNode* node)
    {
        auto type = gsk_render_node_get_node_type(node);
        nodes[type].push_back(node);
        graphene_rect_t box;
        gsk_render_node_get_bounds(node, &box);
        auto [it, fresh] = bounds.try_emplace(type, box);
        if (!fresh)
            graphene_rect_union(&it->second, &box, &it->second);
        ++counts[type];
        switch (type) {
        case GSK_CONTAINER_NODE:
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                add(gsk_container_node_get_child(node, i));
            break;
        case GSK_TRANSFORM_NODE:
            add(gsk_transform_node_get_child(node));
            break;
        case GSK_OPACITY_NODE:
            add(gsk_opacity_node_get_child(node));
            break;
        case GSK_CLIP_NODE:
            add(gsk_clip_node_get_child(node));
            break;
        case GSK_ROUNDED_CLIP_NODE:
            add(gsk_rounded_clip_node_get_child(node));
            break;
        case GSK_DEBUG_NODE:
            add(gsk_debug_node_get_child(node));
            break;
        case GSK_COLOR_NODE:
            colors.push_back(*gsk_color_node_get_color(node));
            break;
        default:
            break;
        }
    }
};

// A command bar view in a window of its own, shown with its animations on
// until this goes.
struct AnimatedBarFrame {
    struct AnimationsOn {
        AnimationsOn() { prepareWidgets(true); }
        ~AnimationsOn() { prepareWidgets(false); }
    } animations;
    Gtk::Window frame;
    CommandBarView view;

    explicit AnimatedBarFrame(std::shared_ptr<WindowState> window)
        : view(std::move(window), FaviconStore::inMemory())
    {
        frame.set_default_size(900, 600);
        frame.set_child(view);
        frame.present();
    }
};

TEST_F(CommandBarViewTests, TheLeavingBarFadesAsOnePictureOverTheFadingScrimsFill)
{
    // The bar leaves as the page the person asked for starts loading, and the
    // page's first steps wait for each frame: each must be cheap to draw.
    AnimatedBarFrame shown(window);
    auto& frame = shown.frame;
    auto& view = shown.view;
    window->openCommandBar(CommandBarMode::newTab);
    view.model()->edit("g", true);
    ASSERT_TRUE(runMainLoopUntil([&] { return view.panel()->get_width() > 0 && view.panel()->get_mapped(); }));
    DrawnNodes open(view.placement());
    ASSERT_GT(open[GSK_TEXT_NODE], 0);
    // The software renderer would blur a shadow node again in every frame:
    // there the bar's shadow is one picture, blurred once. Either way it
    // reaches well beyond the panel (its blur is 80 wide, 18 down).
    bool software = GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(GTK_NATIVE(frame.gobj())));
    auto shadowKind = software ? GSK_CAIRO_NODE : GSK_OUTSET_SHADOW_NODE;
    ASSERT_GE(open[shadowKind], 1) << "the open bar casts its shadow";
    const auto openBounds = open.bounds.at(shadowKind);
    const auto& panel = *view.panel();
    EXPECT_GT(openBounds.size.width, panel.get_width() + 100);
    EXPECT_GT(openBounds.size.height, panel.get_height() + 100);
    // Drawn again, the shadow is the same node: nothing of it counts as
    // changed when only something inside the panel is redrawn.
    view.placement().queue_draw();
    DrawnNodes again(view.placement());
    EXPECT_EQ(again.nodes[shadowKind], open.nodes[shadowKind]);
    if (software && open[GSK_OUTSET_SHADOW_NODE] > 0)
        EXPECT_LT(open.bounds.at(GSK_OUTSET_SHADOW_NODE).size.width, panel.get_width() + 50)
            << "only small shadows within the panel are left to the renderer";

    window->dismissCommandBar();
    // Once the fade shows: nothing changes in the first frame. Read only
    // after a frame of the window's own, which lays the leaving bar out
    // before it is drawn; drawn here first, the bar would be pictured with
    // rows not yet placed.
    int painted = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(frame.gobj()));
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    frame.queue_draw();
    ASSERT_TRUE(runMainLoopUntil([&] {
        if (!painted)
            return false;
        DrawnNodes drawn(view.placement());
        return drawn[GSK_TEXT_NODE] == 0 || !view.placement().get_mapped();
    }));
    g_signal_handler_disconnect(clock, handler);
    ASSERT_TRUE(view.placement().get_mapped()) << "the bar is still on its way out";
    DrawnNodes leaving(view.placement());
    EXPECT_EQ(leaving[GSK_OUTSET_SHADOW_NODE], 0);
    EXPECT_EQ(leaving[GSK_TEXT_NODE], 0);
    EXPECT_EQ(leaving[GSK_CAIRO_NODE] + leaving[GSK_TEXTURE_NODE], 1) << "one picture of the bar";
    auto picture = leaving[GSK_CAIRO_NODE] ? leaving.bounds.at(GSK_CAIRO_NODE) : leaving.bounds.at(GSK_TEXTURE_NODE);
    // Shadow and all.
    EXPECT_GE(picture.size.width, openBounds.size.width);
    EXPECT_GE(picture.size.height, openBounds.size.height);

    // The scrim is one fill of the scrim's colour, at the strength of the fade.
    DrawnNodes scrim(view.scrim());
    EXPECT_EQ(scrim[GSK_OPACITY_NODE], 0);
    ASSERT_EQ(scrim.colors.size(), 1u);
    EXPECT_GT(scrim.colors[0].alpha, 0);
    EXPECT_LE(scrim.colors[0].alpha, KitColor::scrim.alpha + 1e-6);
    EXPECT_EQ(scrim.colors[0].red, 0);
}

namespace {

// The alpha of `node`'s pixels within `area`, one byte each, row by row.
std::vector<unsigned char> alphaOf(GskRenderNode* node, const graphene_rect_t& area)
{
    int width = int(area.size.width), height = int(area.size.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -area.origin.x, -area.origin.y);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<unsigned char> alpha;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < width; ++x)
            alpha.push_back(row[x] >> 24);
    }
    cairo_surface_destroy(surface);
    return alpha;
}

} // namespace

TEST_F(CommandBarViewTests, WhileTheHeightSpringsTheShadowFollowsThePanelWithoutABlurForEachHeight)
{
    // Without a graphics card a panel shorter than its shadow's corners and
    // blur together is blurred in full, most of a frame: the heights on the
    // way to the resting one are fitted from its shadow instead, and must
    // still fit the panel drawn.
    AnimatedBarFrame shown(window);
    auto& frame = shown.frame;
    auto& view = shown.view;
    window->openCommandBar(CommandBarMode::newTab);
    ASSERT_TRUE(runMainLoopUntil([&] { return view.panel()->get_width() > 0 && view.panel()->get_mapped(); }));
    if (!GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(GTK_NATIVE(frame.gobj()))))
        GTEST_SKIP() << "a graphics card draws the shadow as it is";
    auto& panel = *view.panel();
    auto naturalHeight = [&] {
        int minimum = 0, natural = 0, ignored = 0;
        panel.measure(Gtk::Orientation::VERTICAL, panel.get_width(), minimum, natural, ignored, ignored);
        return natural;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.get_height() == naturalHeight(); }));
    graphene_rect_t resting;
    {
        DrawnNodes atRest(view.placement());
        ASSERT_EQ(atRest[GSK_CAIRO_NODE], 1);
        resting = atRest.bounds.at(GSK_CAIRO_NODE);
    }
    float reach = resting.size.height - float(panel.get_height());

    view.model()->edit("g", true);
    int springing = 0;
    ASSERT_TRUE(runMainLoopUntil([&] {
        int height = panel.get_height();
        if (height == naturalHeight() || height == int(resting.size.height - reach))
            return false;
        springing = height;
        return true;
    })) << "the panel's height springs to its rows";
    DrawnNodes drawn(view.placement());
    ASSERT_EQ(drawn[GSK_CAIRO_NODE], 1);
    auto bounds = drawn.bounds.at(GSK_CAIRO_NODE);
    EXPECT_FLOAT_EQ(bounds.size.height - float(springing), reach) << "the shadow reaches as far past the panel";
    EXPECT_FLOAT_EQ(bounds.size.width, resting.size.width);

    // Drawn near enough to the kit's shadows blurred for that height for a
    // frame in motion: a slice out of place would be off by the shadow's
    // full strength (the floating one's is 115).
    GskRoundedRect outline;
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, float(panel.get_width()), float(springing));
    gsk_rounded_rect_init_from_rect(&outline, &box, float(CommandBarPanel::cornerRadius));
    std::vector<GskRenderNode*> shadows;
    for (const auto* shadow : { &ThemeShadow::floating, &ThemeShadow::panel }) {
        GdkRGBA color { float(shadow->color.red), float(shadow->color.green), float(shadow->color.blue), float(shadow->color.alpha) };
        shadows.push_back(gsk_outset_shadow_node_new(&outline, &color, float(shadow->x), float(shadow->y), 0, float(2 * shadow->radius)));
    }
    GskRenderNode* blurred = gsk_container_node_new(shadows.data(), guint(shadows.size()));
    for (auto* shadow : shadows)
        gsk_render_node_unref(shadow);
    // Both in the panel's coordinates.
    auto fitted = alphaOf(drawn.nodes[GSK_CAIRO_NODE][0], bounds);
    auto expected = alphaOf(blurred, bounds);
    gsk_render_node_unref(blurred);
    int worst = 0;
    for (std::size_t i = 0; i < fitted.size(); ++i)
        worst = std::max(worst, std::abs(int(fitted[i]) - int(expected[i])));
    EXPECT_LE(worst, 32) << "at a height of " << springing;
}

// A bar closed on an address it opened stays drawn as it was while that page
// starts loading, so that no frame of its fade holds up the page's first
// steps; clicks go through to the page at once, and the fade starts once the
// page has loaded or after the hold's limit, whichever comes first.
class CommandBarDepartureTests : public CommandBarViewTests {
protected:
    ManualScheduler answers; // releases the held page's answer
    TestServer server { answers.scheduleFunction() };
    std::optional<Gtk::Window> frame; // made once the toolkit is started
    std::optional<Gtk::Overlay> layers;
    std::optional<CommandBarView> view;
    PagePane* pane = nullptr;
    // Whether the live pages make a new tab's web view while its address is
    // typed, as the program's do.
    bool makesWebViewsAhead = false;

    void SetUp() override
    {
        CommandBarViewTests::SetUp();
        if (IsSkipped())
            return;
        // Awake, so that the pages the bar opens load.
        keepAsleep.disconnect();
        store->setIsHibernating(false);
        if (makesWebViewsAhead) {
            pages = LivePages::make(store,
                { UserDefaults::inMemory("CommandBarDepartureTests." + Uuid::random().string()), nullptr, nullptr,
                    nullptr, true },
                pagesEnvironment());
            registry = makeRegistry();
            window = openWindow();
        }
        server.route("/page", TestServer::Response { .body = "<title>Page</title><p>Opened from the bar.</p>" });
        server.route("/held", TestServer::Response { .body = "<title>Held</title>", .delay = std::chrono::hours(1) });
        frame.emplace();
        frame->set_default_size(900, 600);
        // The bar over the page pane, as the browser window lays them.
        layers.emplace();
        pane = Gtk::make_managed<PagePane>(window);
        layers->set_child(*pane);
        view.emplace(window, FaviconStore::inMemory());
        layers->add_overlay(*view);
        frame->set_child(*layers);
        frame->present();
    }

    void TearDown() override
    {
        if (frame)
            frame->unset_child();
        if (layers)
            layers->remove_overlay(*view);
        view.reset();
        layers.reset();
        frame.reset();
        CommandBarViewTests::TearDown();
    }

    // Opens the bar in `mode`, types the address and clicks its row.
    void openFromTheBar(CommandBarMode mode, const std::string& address)
    {
        window->openCommandBar(mode);
        view->model()->edit(address, true);
        ASSERT_TRUE(runMainLoopUntil([&] { return view->panel()->get_mapped() && !view->panel()->rows().empty(); }));
        auto* row = view->panel()->rows().front();
        ASSERT_TRUE(row->result().kind.url());
        g_signal_emit_by_name(row->gobj(), "clicked");
        ASSERT_FALSE(window->commandBar.get());
    }

    bool drawsTheLivePanel() { return DrawnNodes(view->placement())[GSK_TEXT_NODE] > 0; }

    // Until the window has drawn a frame: what a test then reads is laid out.
    void waitForAFrame()
    {
        bool painted = false;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(frame->gobj()));
        gulong handler = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
        frame->queue_draw();
        EXPECT_TRUE(runMainLoopUntil([&] { return painted; }));
        g_signal_handler_disconnect(clock, handler);
    }
};

TEST_F(CommandBarDepartureTests, TheBarLeavesOnceItsPageHasLoaded)
{
    view->setDepartureHoldLimit(std::chrono::minutes(1));
    for (auto mode : { CommandBarMode::newTab, CommandBarMode::editCurrent }) {
        SCOPED_TRACE(int(mode));
        auto address = server.url("/held?" + std::to_string(int(mode)));
        openFromTheBar(mode, address);
        auto session = window->selectedSession();
        ASSERT_TRUE(session);
        EXPECT_TRUE(view->holdsDeparture());
        EXPECT_FALSE(view->get_can_target()) << "clicks reach the page at once";
        waitForAFrame();
        EXPECT_TRUE(view->holdsDeparture());
        EXPECT_TRUE(drawsTheLivePanel());
        DrawnNodes scrim(view->scrim());
        ASSERT_EQ(scrim.colors.size(), 1u);
        EXPECT_NEAR(scrim.colors[0].alpha, KitColor::scrim.alpha, 1e-6) << "the scrim has not started fading";

        // The page's answer, once asked for.
        ASSERT_TRUE(runMainLoopUntil([&] { return answers.pendingCount() > 0; }));
        answers.advance(std::chrono::hours(1));
        ASSERT_TRUE(runMainLoopUntil([&] { return !view->holdsDeparture(); }));
        EXPECT_EQ(session->committedPage.get(), url(address.c_str()));
        EXPECT_FALSE(session->loadingAsRead.get());
        ASSERT_TRUE(runMainLoopUntil([&] { return !view->get_visible(); })) << "then it fades and goes";
    }
}

TEST_F(CommandBarDepartureTests, AnAddressOpenedInANewTabIsLoadedOnce)
{
    // The tab's page starts before the page pane shows the tab: shown first,
    // the tab would start a load of the address it was opened with, which
    // the typed address then replaced.
    openFromTheBar(CommandBarMode::newTab, server.url("/page"));
    auto session = window->selectedSession();
    ASSERT_TRUE(session && session->webView());
    // Every navigation the engine asks about, before any handler answers.
    struct Count {
        WebKitWebView* engine;
        int asked = 0;
    } count { session->webView()->engineView() };
    guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    gulong hook = g_signal_add_emission_hook(signal, 0,
        +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
            auto* count = static_cast<Count*>(data);
            if (g_value_get_object(&values[0]) == count->engine
                && g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
                ++count->asked;
            return TRUE;
        },
        &count, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return session->committedPage.get() && !session->loadingAsRead.get(); }));
    g_signal_remove_emission_hook(signal, hook);
    EXPECT_EQ(count.asked, 1);
    EXPECT_EQ(server.requests().size(), 1u);
}

// The web view made while a new tab's address is typed is the one its page
// loads in, from the bar a window opens with and from each bar opened for a
// new tab later.
class CommandBarNewTabViewTests : public CommandBarDepartureTests {
protected:
    CommandBarNewTabViewTests() { makesWebViewsAhead = true; }

    // The view made ahead, once a tab may take it.
    std::shared_ptr<TavroWebView> readyViewAhead()
    {
        bool ready = runMainLoopUntil([&] {
            auto* ahead = pages->newTabWebView();
            return ahead && ahead->isReady();
        });
        return ready ? pages->newTabWebView()->view() : nullptr;
    }
};

TEST_F(CommandBarNewTabViewTests, AnAddressCommittedForANewTabLoadsInTheViewMadeWhileItWasTyped)
{
    ASSERT_EQ(window->commandBar.get(), CommandBarMode::newTab);
    std::shared_ptr<PageSession> previous;
    for (const char* path : { "/page?first", "/page?second" }) {
        SCOPED_TRACE(path);
        if (previous)
            window->openCommandBar(CommandBarMode::newTab);
        auto ahead = readyViewAhead();
        ASSERT_TRUE(ahead);
        openFromTheBar(CommandBarMode::newTab, server.url(path));
        auto session = window->selectedSession();
        ASSERT_TRUE(session);
        EXPECT_NE(session, previous);
        EXPECT_EQ(session->webView(), ahead);
        EXPECT_TRUE(gtk_widget_is_ancestor(ahead->widget(), GTK_WIDGET(pane->gobj())));
        ASSERT_TRUE(runMainLoopUntil([&] { return session->committedPage.get() && !session->loadingAsRead.get(); }));
        EXPECT_EQ(session->committedPage.get(), url(server.url(path).c_str()));
        previous = session;
    }
    EXPECT_EQ(server.requests().size(), 2u) << "each page is loaded once";
}

TEST_F(CommandBarDepartureTests, ASlowPageHoldsTheBarOnlyUpToTheLimit)
{
    view->setDepartureHoldLimit(std::chrono::milliseconds(50));
    openFromTheBar(CommandBarMode::newTab, server.url("/held"));
    auto session = window->selectedSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->holdsDeparture(); }));
    EXPECT_TRUE(session->loadingAsRead.get()) << "the page is still waiting for its answer";
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->get_visible(); }));
}

TEST_F(CommandBarDepartureTests, OtherClosingsFadeAtOnce)
{
    // Dismissed, or closed on a tab it switched to: no page of its own starts.
    window->openCommandBar(CommandBarMode::newTab);
    window->dismissCommandBar();
    EXPECT_FALSE(view->holdsDeparture());
    EXPECT_FALSE(view->get_can_target());

    looseTabs(space, { "one.example" });
    window->openCommandBar(CommandBarMode::newTab);
    ASSERT_TRUE(runMainLoopUntil([&] { return view->panel() && !view->panel()->rows().empty(); }));
    auto* row = view->panel()->rows().front();
    ASSERT_TRUE(row->result().kind.entryID());
    g_signal_emit_by_name(row->gobj(), "clicked");
    EXPECT_FALSE(view->holdsDeparture());
}

TEST_F(CommandBarViewTests, APictureOfTheBarOverAWindow)
{
    for (auto* host : { "github.com", "news.ycombinator.com", "en.wikipedia.org" })
        store->modelContext()->insert(std::make_shared<HistoryEntry>(
            url((std::string("https://") + host + "/").c_str()), host, clock - std::chrono::hours(1)));
    looseTabs(space, { "developer.mozilla.org", "gitlab.gnome.org" });

    Gtk::Window frame;
    frame.set_default_size(900, 600);
    frame.add_css_class(KitColor::Fill::floor);
    Gtk::Overlay page;
    Gtk::Label pageText("A page under the command bar");
    pageText.add_css_class(KitColor::Text::primary);
    pageText.add_css_class(KitColor::Fill::pageFloor);
    pageText.set_vexpand(true);
    pageText.set_hexpand(true);
    page.set_child(pageText);
    page.set_margin(8);
    page.set_margin_top(34);
    CommandBarView view(window, FaviconStore::inMemory());
    page.add_overlay(view);
    frame.set_child(page);
    frame.present();
    window->openCommandBar(CommandBarMode::newTab);
    view.model()->edit("g", true);
    ASSERT_TRUE(runMainLoopUntil([&] { return view.panel()->get_width() > 0 && view.panel()->get_mapped(); }));

    auto paintable = Gtk::WidgetPaintable::create(frame);
    ASSERT_TRUE(runMainLoopUntil([&] { return paintable->get_intrinsic_width() > 0; }));
    int width = frame.get_width();
    int height = frame.get_height();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(node);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(frame.gobj()));
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(gdk_texture_save_to_png(texture, "screenshots/command-bar.png"));
    g_object_unref(texture);
}

} // namespace
} // namespace tavro::testing
