// The text buttons of notices and prompts as drawn: the focus ring in the
// window's tint just outside the button, and hover, press and focus settling
// over a few frames rather than jumping.
#include "UiFixture.h"

#include "design/PageNotice.h"
#include "support/PrivateDisplay.h"
#include "support/RenderedWindow.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

namespace tavro::testing {
namespace {

class NoticeButtonLookTest : public UiFixture {
protected:
    static double distance(const GdkRGBA& a, const GdkRGBA& b)
    {
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
    }

    // The colour at a point given from the widget's border box (its
    // bounds in the window), in a render of the window.
    static GdkRGBA colourAt(const RenderedWindow& picture, Gtk::Widget& widget, double x, double y)
    {
        auto bounds = boundsInWindow(widget);
        return picture.at(int(std::floor(bounds[0] + x)), int(std::floor(bounds[1] + y)));
    }

    // Renders the window at every turn of the main loop until the colour at
    // the point is `wanted`; gives every colour seen on the way.
    static std::vector<GdkRGBA> framesUntil(Gtk::Window& window, Gtk::Widget& widget, double x, double y,
        const GdkRGBA& wanted)
    {
        std::vector<GdkRGBA> seen;
        bool reached = runMainLoopUntil([&] {
            auto picture = renderWindow(window);
            if (!picture)
                return false;
            seen.push_back(colourAt(*picture, widget, x, y));
            return distance(seen.back(), wanted) < 0.04;
        });
        EXPECT_TRUE(reached) << "never reached the colour wanted";
        return seen;
    }

    // Some frame lay strictly between the two colours.
    static bool passedBetween(const std::vector<GdkRGBA>& seen, const GdkRGBA& from, const GdkRGBA& to)
    {
        double whole = distance(from, to);
        for (const auto& c : seen)
            if (distance(c, from) > whole * 0.1 && distance(c, to) > whole * 0.1)
                return true;
        return false;
    }
};

TEST_F(NoticeButtonLookTest, TheFocusRingFadesInTheWindowsTintJustOutsideTheButtonAndOutAgain)
{
    // The focus shows only in the active window: another test's window
    // must not take that from it.
    TAVRO_ON_PRIVATE_DISPLAY();
    struct Case {
        const char* tint;
        GdkRGBA colour;
        const char* kind;
    };
    const Case cases[] = {
        { "tint-sunset", { 0.95f, 0.68f, 0.53f, 1 }, "primary regular notice button" },
        { "tint-sky", { 0.56f, 0.77f, 0.95f, 1 }, "secondary compact notice button" },
        { "tint-sage", { 0.56f, 0.80f, 0.62f, 1 }, "pill button" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
        column->set_halign(Gtk::Align::CENTER);
        column->set_valign(Gtk::Align::CENTER);
        Gtk::Button* button = nullptr;
        std::string kind = c.kind;
        if (kind.starts_with("primary"))
            button = PageNotice::makeButton("Go", PageNotice::ButtonKind::primary, PageNotice::ButtonSize::regular, [] {});
        else if (kind.starts_with("secondary"))
            button = PageNotice::makeButton("Go", PageNotice::ButtonKind::secondary, PageNotice::ButtonSize::compact, [] {});
        else {
            button = Gtk::make_managed<Gtk::Button>("Open");
            button->add_css_class("pill-button");
            button->set_size_request(-1, 22);
        }
        auto* elsewhere = Gtk::make_managed<Gtk::Button>("Elsewhere");
        column->append(*button);
        column->append(*elsewhere);
        auto& window = show(*column, 400, 300);
        window.add_css_class(c.tint);
        window.set_focus_visible(true);
        elsewhere->grab_focus();
        settle();

        // 1 pixel outside the button's left edge, half-way down: within the
        // 2-pixel ring, and clear of the button's rounded corners.
        double x = -1, y = button->get_height() / 2.0;
        auto picture = renderWindow(window);
        ASSERT_TRUE(picture);
        GdkRGBA ground = colourAt(*picture, *button, x, y);
        GdkRGBA beyond = colourAt(*picture, *button, -3, y);
        EXPECT_GT(distance(ground, c.colour), 0.2) << "no ring before the button has the keyboard";

        // A fade shows between-colours on some frame; a machine too busy to
        // draw one in 214 ms may skip them, so it has a few tries.
        bool fadedIn = false, fadedOut = false;
        for (int attempt = 0; attempt < 10 && !(fadedIn && fadedOut) && !::testing::Test::HasFailure(); ++attempt) {
            button->grab_focus();
            fadedIn |= passedBetween(framesUntil(window, *button, x, y, c.colour), ground, c.colour);
            picture = renderWindow(window);
            EXPECT_LT(distance(colourAt(*picture, *button, -3, y), beyond), 0.04) << "the ring is 2 pixels wide, no wider";

            elsewhere->grab_focus();
            fadedOut |= passedBetween(framesUntil(window, *button, x, y, ground), c.colour, ground);
        }
        EXPECT_TRUE(fadedIn) << "the ring faded in";
        EXPECT_TRUE(fadedOut) << "the ring faded out";
    }
}

TEST_F(NoticeButtonLookTest, APressSettlesOverFramesInsteadOfJumping)
{
    // A twin drawn without transitions shows at once where the button is
    // heading.
    auto still = Gtk::CssProvider::create();
    still->load_from_data("button.notice-button.without-motion { transition: none; }");
    Gtk::StyleContext::add_provider_for_display(
        Gdk::Display::get_default(), still, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
    struct Lifted {
        Glib::RefPtr<Gtk::CssProvider> still;
        ~Lifted() { Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), still); }
    } lifted { still };

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 24);
    row->set_halign(Gtk::Align::CENTER);
    row->set_valign(Gtk::Align::CENTER);
    auto* button = PageNotice::makeButton("Stay", PageNotice::ButtonKind::secondary, PageNotice::ButtonSize::regular, [] {});
    auto* twin = PageNotice::makeButton("Stay", PageNotice::ButtonKind::secondary, PageNotice::ButtonSize::regular, [] {});
    twin->add_css_class("without-motion");
    row->append(*button);
    row->append(*twin);
    auto& window = show(*row, 400, 200);
    double x = 4, y = button->get_height() / 2.0;
    auto picture = renderWindow(window);
    ASSERT_TRUE(picture);
    GdkRGBA rest = colourAt(*picture, *button, x, y);
    ASSERT_LT(distance(rest, colourAt(*picture, *twin, x, y)), 0.01);

    // What a press sets on a button: the regular size's dark layer.
    auto pressed = GtkStateFlags(GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_ACTIVE);
    bool settled = false;
    for (int attempt = 0; attempt < 10 && !settled && !::testing::Test::HasFailure(); ++attempt) {
        for (auto* b : { button, twin })
            gtk_widget_set_state_flags(GTK_WIDGET(b->gobj()), pressed, TRUE);
        GdkRGBA target = rest;
        std::vector<GdkRGBA> seen;
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto p = renderWindow(window);
            if (!p)
                return false;
            target = colourAt(*p, *twin, x, y);
            seen.push_back(colourAt(*p, *button, x, y));
            return distance(target, rest) > 0.05 && distance(seen.back(), target) < 0.01;
        }));
        settled = passedBetween(seen, rest, target);
        for (auto* b : { button, twin })
            gtk_widget_unset_state_flags(GTK_WIDGET(b->gobj()), pressed);
        framesUntil(window, *button, x, y, rest);
    }
    EXPECT_TRUE(settled) << "the press took frames to settle";
}

} // namespace
} // namespace tavro::testing
