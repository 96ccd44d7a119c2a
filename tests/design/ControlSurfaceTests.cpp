#include "DesignFixture.h"

#include "design/ControlSurface.h"
#include "design/FloatingFloorBackground.h"
#include "design/GlassPanel.h"
#include "design/KitColor.h"
#include "design/KitEnvironment.h"
#include "design/KitLook.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <cmath>
#include <functional>

namespace tavro {
namespace {

using testing::DesignWidgetTest;

// The order of the rules shows in the rows: any style but glassControls is quiet, then a floating
// surface is quiet even when opaque glass is asked for, and only after that does the opaque flag
// turn glass into standIn.
TEST(ControlSurfaceLook, OnlyGlassControlsWindowsDrawGlassAndNeverOnAFloatingSurface)
{
    struct Row {
        WindowStyle style;
        bool onFloatingSurface;
        bool drawsOpaqueGlass;
        ControlSurfaceLook expected;
    };
    using enum ControlSurfaceLook;
    const Row rows[] = {
        { WindowStyle::glassControls, false, false, glass },
        { WindowStyle::glassControls, false, true, standIn },
        { WindowStyle::glassControls, true, false, quiet },
        { WindowStyle::glassControls, true, true, quiet },
        { WindowStyle::glassSidebar, false, true, quiet },
        { WindowStyle::seeThrough, false, false, quiet },
        { WindowStyle::solid, false, true, quiet },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.style.rawValue()) + (row.onFloatingSurface ? " floating" : "")
            + (row.drawsOpaqueGlass ? " opaque" : ""));
        EXPECT_EQ(chooseControlSurfaceLook(row.style, row.onFloatingSurface, row.drawsOpaqueGlass), row.expected);
    }
}

class ControlSurfaceTest : public DesignWidgetTest {
protected:
    void SetUp() override
    {
        DesignWidgetTest::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the lines
        // below would use a window that was never created.
        if (IsSkipped())
            return;
        box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        window->set_child(*box);
    }
    void TearDown() override
    {
        // This setting is not tied to the window, so it would carry over into the next test. It is
        // reset before the base class destroys the window.
        KitLook::setReduceTransparency(false);
        DesignWidgetTest::TearDown();
    }

    Gtk::Box* box = nullptr;
};

TEST_F(ControlSurfaceTest, FollowsTheWindowStyleAndTheFlagsAroundIt)
{
    auto* surface = Gtk::make_managed<ControlSurface>(8, KitColor::Fill::selected, ThemeShadow::lift);
    box->append(*surface);
    present();
    // No style set anywhere counts as solid.
    EXPECT_EQ(surface->look(), ControlSurfaceLook::quiet);
    EXPECT_TRUE(surface->has_css_class(KitColor::Fill::selected));

    // The style is set on the window, not on the surface, and the look is read with no main loop
    // turn between. A change above must therefore reach the controls below at once.
    KitEnvironment::setWindowStyle(*window, WindowStyle::glassControls);
    EXPECT_EQ(surface->look(), ControlSurfaceLook::glass);
    EXPECT_TRUE(surface->has_css_class("look-glass"));
    // The quiet fill belongs to the quiet look alone.
    EXPECT_FALSE(surface->has_css_class(KitColor::Fill::selected));

    KitEnvironment::setDrawsOpaqueGlass(*window, true);
    EXPECT_EQ(surface->look(), ControlSurfaceLook::standIn);
    KitEnvironment::setDrawsOpaqueGlass(*window, false);

    // Inside a glass panel the same control is quiet.
    auto* panel = Gtk::make_managed<GlassPanel>(12);
    auto* inner = Gtk::make_managed<ControlSurface>(6, KitColor::Fill::rest, ThemeShadow::lift);
    panel->setChild(inner);
    box->append(*panel);
    // The panel joined a window already on screen, so its child is mapped only once the main loop
    // runs.
    runMainLoopUntil([&] { return inner->get_mapped(); });
    EXPECT_EQ(inner->look(), ControlSurfaceLook::quiet);
    // The panel changes the look of what is inside it only; its sibling in the same box keeps its
    // glass.
    EXPECT_EQ(surface->look(), ControlSurfaceLook::glass);
}

// Without a blur behind it, the tint alone would let a page's text run
// through the text on the glass. Rendered over black and then over white, a
// glass surface must not change anywhere inside its shape.
TEST_F(ControlSurfaceTest, NothingBehindGlassShowsThroughItsText)
{
    auto backdrops = Gtk::CssProvider::create();
    backdrops->load_from_data(".test-black { background-color: black; } .test-white { background-color: white; }");
    Gtk::StyleContext::add_provider_for_display(
        window->get_display(), backdrops, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto words = [] {
        auto* label = Gtk::make_managed<Gtk::Label>("Words written on glass");
        label->add_css_class(KitColor::Text::primary);
        return label;
    };
    // One kind of glass to test. isOpaque casts the widget back to the type that make built, so
    // the two functions of a row must be changed together.
    struct Surface {
        const char* name;
        std::function<Gtk::Widget*()> make;
        std::function<bool(Gtk::Widget&)> isOpaque;
    };
    const Surface surfaces[] = {
        { "glass panel",
            [&]() -> Gtk::Widget* {
                auto* panel = Gtk::make_managed<GlassPanel>(12);
                panel->setChild(words());
                return panel;
            },
            [](Gtk::Widget& widget) { return static_cast<GlassPanel&>(widget).isOpaque(); } },
        { "floating floor",
            [&]() -> Gtk::Widget* {
                // The floor draws no text of its own, so the label is laid over it. The floor must
                // stay the overlay's main child, because isOpaque finds it through get_child.
                auto* sheet = Gtk::make_managed<Gtk::Overlay>();
                sheet->set_child(*Gtk::make_managed<FloatingFloorBackground>());
                sheet->add_overlay(*words());
                return sheet;
            },
            [](Gtk::Widget& widget) {
                return static_cast<FloatingFloorBackground*>(static_cast<Gtk::Overlay&>(widget).get_child())->isOpaque();
            } },
    };
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        auto* stack = Gtk::make_managed<Gtk::Overlay>();
        auto* backdrop = Gtk::make_managed<Gtk::Box>();
        stack->set_child(*backdrop);
        Gtk::Widget* glass = surface.make();
        glass->set_size_request(220, 80);
        // The margin leaves bare backdrop around the glass, and the start alignment keeps the
        // overlay from stretching it to the window's size.
        glass->set_margin(40);
        glass->set_halign(Gtk::Align::START);
        glass->set_valign(Gtk::Align::START);
        stack->add_overlay(*glass);
        // Takes the place of the previous surface, and in the first round of the box from SetUp,
        // so box must not be used in this test.
        window->set_child(*stack);

        std::vector<std::optional<testing::RenderedWindow>> renders;
        for (const char* colour : { "test-black", "test-white" }) {
            // Replaces the whole class list, so the black rule is gone when the white one applies.
            // The glass is the same widget in both renders; only the backdrop differs.
            backdrop->set_css_classes({ colour });
            present();
            renders.push_back(testing::renderWindow(*window));
            ASSERT_TRUE(renders.back());
        }
        EXPECT_TRUE(surface.isOpaque(*glass));
        // Inside the rounded corners and the hairline.
        int seen = 0;
        int showingThrough = 0;
        for (int y = 12; y < glass->get_height() - 12; ++y) {
            for (int x = 12; x < glass->get_width() - 12; ++x) {
                auto overBlack = renders[0]->at(*glass, x, y);
                auto overWhite = renders[1]->at(*glass, x, y);
                ASSERT_TRUE(overBlack && overWhite);
                // Colours here run from 0 to 1, and one step of an 8-bit channel is 1/255. The
                // limit lets a single step of rounding pass but not two.
                auto same = [](float a, float b) { return std::abs(a - b) <= 1.5f / 255; };
                if (!same(overBlack->red, overWhite->red) || !same(overBlack->green, overWhite->green)
                    || !same(overBlack->blue, overWhite->blue))
                    ++showingThrough;
                ++seen;
            }
        }
        EXPECT_EQ(showingThrough, 0) << "of " << seen << " pixels";
        // Guards against a loop that compared nothing. At 220 by 80 the inset of 12 leaves 196 by
        // 56, or 10976 pixels, above the 9000 asked for.
        EXPECT_GT(seen, 180 * 50);
    }
    // The provider was added for the whole display, so it would go on styling later tests' windows
    // if it stayed.
    Gtk::StyleContext::remove_provider_for_display(window->get_display(), backdrops);
}

TEST_F(ControlSurfaceTest, GlassPanelShadowStaysOutsideItsShape)
{
    auto white = Gtk::CssProvider::create();
    white->load_from_data(".test-white { background-color: white; }");
    Gtk::StyleContext::add_provider_for_display(
        window->get_display(), white, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    box->add_css_class("test-white");
    auto* panel = Gtk::make_managed<GlassPanel>(12);
    panel->set_size_request(160, 60);
    panel->set_margin(40);
    panel->set_halign(Gtk::Align::START);
    panel->set_valign(Gtk::Align::START);
    box->append(*panel);
    present();

    // Just inside the bottom edge, where the shadow is darkest outside: the
    // panel's own floor and nothing else (the hairline is 1 point wide).
    auto inside = testing::renderedPixel(*window, *panel, 80, 56);
    auto below = testing::renderedPixel(*window, *panel, 80, 64);
    ASSERT_TRUE(inside && below);
    EXPECT_NEAR(inside->red, KitColor::raisedFloor.red, 0.02);
    EXPECT_LT(below->red, 0.95); // the shadow does fall outside
    Gtk::StyleContext::remove_provider_for_display(window->get_display(), white);
}

} // namespace
} // namespace tavro
