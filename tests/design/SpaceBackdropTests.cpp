/*
 * Checks the backdrop that paints a space's theme as a gradient: which colours it aims for, how it
 * moves to them, and which pixels and render nodes come out. A theme, a fixed blend and a swipe
 * shared through a pointer compete for the target, and the current wash follows that target either
 * at once or with a spring. The drawing tests render the widget through the window's own renderer
 * and compare it byte by byte with the wash drawn directly through Cairo. Since kept drawings may
 * be prepared in idle time, these tests wait for the program to come to rest before they look.
 */
#include "DesignFixture.h"

#include "design/KitColor.h"
#include "design/SpaceBackdrop.h"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

namespace tavro {
namespace {

using enum SpaceColor::Case;
using testing::DesignWidgetTest;

// Themes of one, three and two colours, so that the stops are tested for each number of colours a
// test may blend or draw.
const SpaceTheme sunsetAlone { { sunset }, 100 };
const SpaceTheme lagoon { { teal, sky, indigo }, 80 };
const SpaceTheme orchid { { rose, lilac }, 60 };

class SpaceBackdropTest : public DesignWidgetTest {
protected:
    // The tolerance of 0.02 is about 5 of 255 levels, which leaves room for rounding and for
    // sampling the centre of a pixel rather than the exact corner.
    void expectColorNear(const GdkRGBA& actual, const GlassFloor::RGB& expected)
    {
        EXPECT_NEAR(actual.red, expected.red, 0.02);
        EXPECT_NEAR(actual.green, expected.green, 0.02);
        EXPECT_NEAR(actual.blue, expected.blue, 0.02);
    }
};

TEST_F(SpaceBackdropTest, SunsetAloneRunsFromSunsetToFortyPercentTowardTheFloor)
{
    ThemeStops stops = SpaceBackdrop::stopsOf(sunsetAlone);
    GlassFloor::RGB sunsetStop = SpaceColor(sunset).stopColor();
    EXPECT_EQ(stops.first, sunsetStop);
    EXPECT_EQ(stops.middle, sunsetStop);
    // The last stop lies 40% of the way from the colour to the floor: a channel of 1.0 over a
    // floor of 0.1 would end at 1.0 - 0.9 × 0.4 = 0.64.
    EXPECT_NEAR(stops.last.red, sunsetStop.red + (KitColor::floor.red - sunsetStop.red) * 0.4, 1e-12);
}

TEST_F(SpaceBackdropTest, SwipeGoesBeforeTheFixedBlendWhichGoesBeforeTheTheme)
{
    auto swipe = std::make_shared<SpaceSwipeColor>();
    SpaceColorBlend fixed { lagoon, orchid, 0.5 };
    // Never placed in a window: the target is worked out from the three sources alone and needs no
    // frame.
    SpaceBackdrop backdrop(sunsetAlone, fixed, swipe);

    EXPECT_EQ(backdrop.targetStops(), fixed.stops());
    SpaceColorBlend swiping { orchid, sunsetAlone, 0.3 };
    // The backdrop shares this object, so setting the blend is enough to change its target. No
    // call on the backdrop is needed.
    swipe->blend.set(swiping);
    EXPECT_EQ(backdrop.targetStops(), swiping.stops());
    EXPECT_EQ(backdrop.currentWash().stops, swiping.stops());

    // Taking away the strongest source uncovers the next one. The fixed blend was kept all along
    // and does not have to be set again.
    swipe->blend.set(std::nullopt);
    EXPECT_EQ(backdrop.targetStops(), fixed.stops());
    backdrop.setBlend(std::nullopt);
    EXPECT_EQ(backdrop.targetStops(), SpaceBackdrop::stopsOf(sunsetAlone));
}

TEST_F(SpaceBackdropTest, ThemeChangeMovesWithTheSpringWhileABlendIsFollowedAtOnce)
{
    auto swipe = std::make_shared<SpaceSwipeColor>();
    auto* backdrop = Gtk::make_managed<SpaceBackdrop>(sunsetAlone, std::nullopt, swipe);
    window->set_child(*backdrop);
    present();

    // A blend alone: drawn as it is, no motion.
    SpaceColorBlend swiping { sunsetAlone, lagoon, 0.5 };
    swipe->blend.set(swiping);
    EXPECT_EQ(backdrop->currentWash().stops, swiping.stops());
    swipe->blend.set(std::nullopt);
    EXPECT_EQ(backdrop->currentWash().stops, SpaceBackdrop::stopsOf(sunsetAlone));

    // Without animations there is no movement to observe. The checks above do not depend on them
    // and have already run.
    if (!gtk_settings_get_default() || !adw_get_enable_animations(GTK_WIDGET(backdrop->gobj())))
        GTEST_SKIP() << "animations are off on this display";
    backdrop->setTheme(lagoon);
    // Right after the change the wash still shows the old colours.
    EXPECT_NE(backdrop->currentWash().stops, SpaceBackdrop::stopsOf(lagoon));
    bool sawBetween = false;
    ASSERT_TRUE(runMainLoopUntil([&] {
        BackdropWash wash = backdrop->currentWash();
        // Notes a wash that is neither the old nor the new one, which shows that the colours
        // really travelled and did not jump after a delay.
        if (wash.stops != SpaceBackdrop::stopsOf(lagoon) && wash.stops != SpaceBackdrop::stopsOf(sunsetAlone))
            sawBetween = true;
        // Waits for exact equality, so the spring must finish on the target stops themselves and
        // not merely close to them.
        return wash.stops == SpaceBackdrop::stopsOf(lagoon);
    }));
    EXPECT_TRUE(sawBetween);
}

TEST_F(SpaceBackdropTest, DrawsTheGradientFromTopLeadingToBottomTrailing)
{
    auto* backdrop = Gtk::make_managed<SpaceBackdrop>(lagoon);
    window->set_child(*backdrop);
    // Clearly wider than high, so that the direction of the gradient shows. If the colour simply
    // followed x + y, the top trailing corner would lie at 300 of 420, well past the middle.
    window->set_default_size(300, 120);
    present();
    ThemeStops stops = SpaceBackdrop::stopsOf(lagoon);
    auto topLeading = testing::renderedPixel(*window, *backdrop, 0, 0);
    auto centre = testing::renderedPixel(*window, *backdrop, backdrop->get_width() / 2.0, backdrop->get_height() / 2.0);
    auto bottomTrailing = testing::renderedPixel(*window, *backdrop, backdrop->get_width() - 1, backdrop->get_height() - 1);
    // The lines of equal colour join the other two corners.
    auto topTrailing = testing::renderedPixel(*window, *backdrop, backdrop->get_width() - 1, 0);
    ASSERT_TRUE(topLeading && centre && bottomTrailing && topTrailing);
    expectColorNear(*topLeading, stops.first);
    expectColorNear(*centre, stops.middle);
    expectColorNear(*bottomTrailing, stops.last);
    expectColorNear(*topTrailing, stops.middle);
}

// Until the program has nothing left to do, what waits for an idle moment
// done too.
bool untilIdle()
{
    // The windows are settled only after the main context has run dry. If that wait fails, the
    // second step is skipped and the result is false.
    return runMainLoopUntil([] { return !g_main_context_pending(nullptr); }) && testing::settleWindows();
}

// The backdrop as the window's renderer draws it, as premultiplied B, G, R,
// A bytes, row after row.
std::vector<guchar> drawnByWindowRenderer(Gtk::Window& window, SpaceBackdrop& backdrop)
{
    int width = backdrop.get_width(), height = backdrop.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(backdrop.gobj()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::vector<guchar> pixels(size_t(width) * size_t(height) * 4);
    // A widget that drew nothing has no node. The buffer is zero-filled and already of full size,
    // so the comparison sees transparent pixels and not a missing picture.
    if (!node)
        return pixels;
    // Fixes the texture to the widget's size. Otherwise it would take the bounds of the node, and
    // the download could disagree with the buffer.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    // The texture holds the finished pixels, so the node can be released before they are read.
    gsk_render_node_unref(node);
    gdk_texture_download(texture, pixels.data(), size_t(width) * 4);
    g_object_unref(texture);
    return pixels;
}

// The wash drawn straight from its gradient by GTK's software drawing, as
// every backdrop was drawn before it kept a picture.
std::vector<guchar> drawnFromTheGradient(const BackdropWash& wash, int width, int height, bool rightToLeft)
{
    GtkSnapshot* snapshot = gtk_snapshot_new();
    wash.draw(snapshot, GRAPHENE_RECT_INIT(0, 0, float(width), float(height)), rightToLeft);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    gsk_render_node_unref(node);
    // Cairo may still hold back drawing, so the surface is flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    std::vector<guchar> pixels(size_t(width) * size_t(height) * 4);
    const guchar* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Copied row by row, because Cairo decides how far apart the rows lie and the result must be
    // packed without gaps, as the texture download is.
    for (int row = 0; row < height; ++row)
        std::copy_n(data + size_t(row) * size_t(stride), size_t(width) * 4, pixels.begin() + size_t(row) * size_t(width) * 4);
    cairo_surface_destroy(surface);
    return pixels;
}

// What differs between the two drawings beyond `tolerance` levels in a
// channel: empty when none does.
std::string differences(const std::vector<guchar>& drawn, const std::vector<guchar>& expected, int width, int tolerance)
{
    int worst = 0;
    size_t count = 0, first = 0;
    for (size_t index = 0; index < drawn.size() && index < expected.size(); ++index) {
        int apart = std::abs(int(drawn[index]) - int(expected[index]));
        // The count goes up only for channels beyond the tolerance, and the first of them gives
        // the position. With four bytes to a pixel, index 1290 is pixel 322, which in a width of
        // 160 is (2, 2).
        if (apart > tolerance && count++ == 0)
            first = index / 4;
        worst = std::max(worst, apart);
    }
    // Buffers of different length never pass, even when the part they share agrees.
    if (count == 0 && drawn.size() == expected.size())
        return {};
    std::ostringstream text;
    text << count << " channels differ, by up to " << worst << ", first at (" << first % size_t(width) << ", "
         << first / size_t(width) << ")";
    return text.str();
}

// At rest in light and dark, left to right and right to left, after a theme
// change and a resize: the pixels the window's renderer draws are the
// gradient's own, within `tolerance` levels.
std::string drawsAsItsGradient(Gtk::Window& window, int tolerance)
{
    // Faults are collected and not asserted, so one run reports all cases and the text can also
    // leave a child process, where a failed assertion would not reach the parent.
    std::ostringstream faults;
    auto* manager = adw_style_manager_get_default();
    struct Case {
        const char* name;
        AdwColorScheme scheme;
        Gtk::TextDirection direction;
    };
    const Case cases[] = {
        { "light", ADW_COLOR_SCHEME_FORCE_LIGHT, Gtk::TextDirection::LTR },
        { "dark", ADW_COLOR_SCHEME_FORCE_DARK, Gtk::TextDirection::LTR },
        { "dark, right to left", ADW_COLOR_SCHEME_FORCE_DARK, Gtk::TextDirection::RTL },
    };
    // Small, so that the colours change quickly from pixel to pixel.
    window.set_default_size(160, 90);
    auto* backdrop = Gtk::make_managed<SpaceBackdrop>(lagoon);
    window.set_child(*backdrop);
    window.present();
    if (!runMainLoopUntil([&] { return backdrop->get_mapped() && backdrop->get_width() > 0; }))
        return "the backdrop was never shown";
    // Compares only at rest: the wash must have reached the theme, the windows must have settled
    // and idle work must be done. A backdrop still moving would be measured against the wrong
    // gradient.
    auto compare = [&](const std::string& name, const SpaceTheme& theme) {
        if (!runMainLoopUntil([&] { return backdrop->currentWash().stops == SpaceBackdrop::stopsOf(theme); })
            || !testing::settleWindows() || !untilIdle()) {
            faults << name << ": the backdrop never came to rest\n";
            return;
        }
        bool rightToLeft = backdrop->get_direction() == Gtk::TextDirection::RTL;
        int width = backdrop->get_width(), height = backdrop->get_height();
        auto expected = drawnFromTheGradient({ SpaceBackdrop::stopsOf(theme) }, width, height, rightToLeft);
        // Twice: the first draw at rest and a later one.
        for (const char* when : { "first", "again" }) {
            if (auto found = differences(drawnByWindowRenderer(window, *backdrop), expected, width, tolerance); !found.empty())
                faults << name << ", " << width << "x" << height << ", drawn " << when << ": " << found << "\n";
            // Asks for a new frame and lets it finish, so the second comparison sees what a later
            // draw gives and not the first result again.
            backdrop->queue_draw();
            testing::settleWindows();
            untilIdle();
        }
    };
    const SpaceTheme* theme = &lagoon;
    for (const auto& each : cases) {
        // The style and direction change under the theme last drawn.
        adw_style_manager_set_color_scheme(manager, each.scheme);
        backdrop->set_direction(each.direction);
        compare(each.name, *theme);
        // The themes alternate, so the next case starts with the theme this one ended on: light
        // goes from lagoon to orchid, dark from orchid to lagoon, and right to left from lagoon to
        // orchid.
        theme = theme == &lagoon ? &orchid : &lagoon;
        backdrop->setTheme(*theme);
        compare(std::string(each.name) + ", after a theme change", *theme);
        // The step is taken from the width the window really got, not from the one asked for: 160
        // becomes 197. A drawing kept for the old size would not fit the new one.
        int width = backdrop->get_width();
        window.set_default_size(width + 37, 90 + 23);
        if (!runMainLoopUntil([&] { return backdrop->get_width() == width + 37; }))
            faults << each.name << ": the window was not resized\n";
        compare(std::string(each.name) + ", resized", *theme);
        window.set_default_size(160, 90);
        runMainLoopUntil([&] { return backdrop->get_width() == width; });
    }
    // The colour scheme belongs to the whole process, so the default is put back for later tests.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
    return faults.str();
}

// Goes down through wrappers and first children to the node that really draws, since the wrappers
// are made anew with each snapshot. The result is borrowed from the tree, and null if a container
// on the way is empty.
GskRenderNode* firstDrawingNode(GskRenderNode* node)
{
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
        return gsk_container_node_get_n_children(node) ? firstDrawingNode(gsk_container_node_get_child(node, 0)) : nullptr;
    case GSK_TRANSFORM_NODE:
        return firstDrawingNode(gsk_transform_node_get_child(node));
    case GSK_DEBUG_NODE:
        return firstDrawingNode(gsk_debug_node_get_child(node));
    default:
        return node;
    }
}

TEST_F(SpaceBackdropTest, AtRestDrawsTheGradientsOwnPixelsWithWhicheverRendererTheWindowHas)
{
    // Drawn in software the gradient is kept as a picture; on GL, as itself.
    EXPECT_EQ(drawsAsItsGradient(*window, 3), "");
}

TEST_F(SpaceBackdropTest, AtRestDrawsTheGradientsOwnPixelsInSoftware)
{
    // A process of its own, whose windows draw with the software renderer
    // (the choice is made once for a process, at its first window).
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child process can report only through its exit code and its error output. It ends with 0
    // only if the window really drew with Cairo and no case differed, so a run on another renderer
    // cannot pass unnoticed.
    EXPECT_EXIT(
        {
            g_setenv("GSK_RENDERER", "cairo", TRUE);
            auto faults = drawsAsItsGradient(*window, 1);
            bool software = GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(GTK_NATIVE(window->gobj())));
            std::cerr << (software ? "" : "not drawn in software\n") << faults;
            std::exit(software && faults.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SpaceBackdropTest, AFreshDrawOfTheSameWashGivesTheSameNodeSoNothingBeneathIsRedrawn)
{
    auto swipe = std::make_shared<SpaceSwipeColor>();
    auto* backdrop = Gtk::make_managed<SpaceBackdrop>(lagoon, std::nullopt, swipe);
    window->set_child(*backdrop);
    present();
    // Returns the drawing node for comparison by address. The snapshot's root is released first,
    // so the caller has to take its own reference to keep the node.
    auto nodeDrawn = [&] {
        backdrop->queue_draw();
        EXPECT_TRUE(untilIdle());
        GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(backdrop->gobj()));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, backdrop->get_width(), backdrop->get_height());
        g_object_unref(paintable);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GskRenderNode* drawing = node ? firstDrawingNode(node) : nullptr;
        if (node)
            gsk_render_node_unref(node);
        return drawing;
    };
    GskRenderNode* first = nodeDrawn();
    ASSERT_NE(first, nullptr);
    // Keeps the first node alive to the end. If it were freed, a later node could be given the
    // same address and a new drawing would look like the old one.
    gsk_render_node_ref(first);
    EXPECT_EQ(nodeDrawn(), first);
    // A blend of lagoon with itself has lagoon's stops at any progress, so the wash stays equal
    // and the kept node must be used again.
    swipe->blend.set(SpaceColorBlend { lagoon, lagoon, 0.4 });
    EXPECT_EQ(nodeDrawn(), first) << "a swipe between two spaces of one theme";
    // The swipe has to go first, since it takes precedence and would hide the fixed blend set
    // next.
    swipe->blend.set(std::nullopt);
    backdrop->setBlend(SpaceColorBlend { lagoon, orchid, 0.5 });
    ASSERT_TRUE(testing::settleWindows());
    EXPECT_NE(nodeDrawn(), first) << "a new wash is drawn anew";
    gsk_render_node_unref(first);
}

} // namespace
} // namespace tavro
