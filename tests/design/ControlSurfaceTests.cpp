#include "DesignFixture.h"

#include "design/ControlSurface.h"
#include "design/GlassPanel.h"
#include "design/KitColor.h"
#include "design/KitEnvironment.h"
#include "design/KitLook.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

namespace tavro {
namespace {

using testing::DesignWidgetTest;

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
        if (IsSkipped())
            return;
        box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        window->set_child(*box);
    }
    void TearDown() override
    {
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
    runMainLoopUntil([&] { return inner->get_mapped(); });
    EXPECT_EQ(inner->look(), ControlSurfaceLook::quiet);
    EXPECT_EQ(surface->look(), ControlSurfaceLook::glass);
}

TEST_F(ControlSurfaceTest, GlassPanelTurnsOpaqueUnderReduceTransparencyOrOpaqueGlass)
{
    auto* panel = Gtk::make_managed<GlassPanel>(12);
    box->append(*panel);
    present();
    EXPECT_FALSE(panel->isOpaque());
    KitLook::setReduceTransparency(true);
    EXPECT_TRUE(panel->isOpaque());
    EXPECT_TRUE(panel->has_css_class("opaque"));
    KitLook::setReduceTransparency(false);
    EXPECT_FALSE(panel->isOpaque());
    KitEnvironment::setDrawsOpaqueGlass(*window, true);
    EXPECT_TRUE(panel->isOpaque());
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
    // tint over white and nothing else (the hairline is 1 point wide).
    auto inside = testing::renderedPixel(*window, *panel, 80, 56);
    auto below = testing::renderedPixel(*window, *panel, 80, 64);
    ASSERT_TRUE(inside && below);
    double tinted = 1 + (KitColor::floor.red - 1) * 0.75;
    EXPECT_NEAR(inside->red, tinted, 0.02);
    EXPECT_LT(below->red, 0.95); // the shadow does fall outside
    Gtk::StyleContext::remove_provider_for_display(window->get_display(), white);
}

} // namespace
} // namespace tavro
