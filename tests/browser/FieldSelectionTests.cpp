// Selected text in the program's fields, drawn with the program's whole look
// under a light and under a dark desktop: the selection's colour lies behind
// the selected range and nowhere else, and tells it plainly from the rest.
#include "app/Stylesheets.h"
#include "commandbar/CommandBarField.h"
#include "commandbar/FocusingTextField.h"
#include "design/GlassFloor.h"
#include "design/KitColor.h"
#include "sidebar/FolderNameField.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/RenderedWindow.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

double luminance(const GdkRGBA& colour)
{
    return GlassFloor::luminance(colour.red, colour.green, colour.blue);
}

double contrast(const GdkRGBA& a, const GdkRGBA& b)
{
    return GlassFloor::contrast(luminance(a), luminance(b));
}

bool near(const GdkRGBA& a, const GdkRGBA& b)
{
    auto close = [](float x, float y) { return std::abs(x - y) <= 3.0f / 255; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

// The colour most pixels of the area show: the background behind the glyphs.
GdkRGBA commonest(const std::vector<GdkRGBA>& colours)
{
    std::map<std::tuple<int, int, int>, std::pair<int, GdkRGBA>> counts;
    for (const GdkRGBA& colour : colours) {
        auto& entry = counts[{ int(colour.red * 255 + 0.5), int(colour.green * 255 + 0.5), int(colour.blue * 255 + 0.5) }];
        entry.first += 1;
        entry.second = colour;
    }
    std::pair<int, GdkRGBA> best { 0, GdkRGBA {} };
    for (auto& [key, entry] : counts) {
        if (entry.first > best.first)
            best = entry;
    }
    return best.second;
}

void waitForFrame(Gtk::Window& window)
{
    bool drawn = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    ASSERT_TRUE(clock);
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &drawn);
    gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
    EXPECT_TRUE(runMainLoopUntil([&] { return drawn; }, 60s));
    g_signal_handler_disconnect(clock, handler);
}

class FieldSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "no display";
        // The desktop's style reaches the theme through libadwaita, as in the
        // program; the program's own sheets lie above the theme.
        adw_init();
        static const bool loaded = loadStylesheets();
        ASSERT_TRUE(loaded);
    }

    void TearDown() override
    {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    }
};

} // namespace

TEST_F(FieldSelectionTest, SelectedTextIsHighlightedInEveryFieldUnderEitherDesktopStyle)
{
    const std::string text = "example.com/completed/suffix";
    const int typed = 7; // "example": what the person typed; the rest is selected
    struct Field {
        const char* name;
        // Makes the field holding `text` and selects all but the typed part.
        std::function<Gtk::Widget*()> make;
        std::function<void(Gtk::Widget&)> select;
    };
    const Field fields[] = {
        { "the command bar's field, showing a completion",
            [&]() -> Gtk::Widget* {
                CommandBarField::Value value;
                value.shown.text = text;
                return Gtk::make_managed<CommandBarField>(value);
            },
            [&](Gtk::Widget& widget) {
                CommandBarField::Value value;
                value.shown = { text, CompletingFieldText::Selection { std::size_t(typed), text.size() - typed } };
                static_cast<CommandBarField&>(widget).update(value);
            } },
        { "a focusing field",
            [&]() -> Gtk::Widget* {
                auto* field = Gtk::make_managed<FocusingTextField>();
                field->set_text(text);
                return field;
            },
            [&](Gtk::Widget& widget) { static_cast<FocusingTextField&>(widget).select_region(typed, -1); } },
        { "a folder's name field",
            [&]() -> Gtk::Widget* { return Gtk::make_managed<FolderNameField>(text, [](auto) {}); },
            [&](Gtk::Widget& widget) { static_cast<FolderNameField&>(widget).select_region(typed, -1); } },
    };
    for (bool dark : { false, true }) {
        adw_style_manager_set_color_scheme(
            adw_style_manager_get_default(), dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
        for (const Field& kind : fields) {
            SCOPED_TRACE(std::string(kind.name) + (dark ? " on a dark desktop" : " on a light desktop"));
            Gtk::Window window;
            window.set_default_size(560, 80);
            // The command bar's opaque glass, under every field alike.
            window.add_css_class(KitColor::Fill::raisedFloor);
            Gtk::Widget* field = kind.make();
            field->set_margin(20);
            field->set_valign(Gtk::Align::CENTER);
            window.set_child(*field);
            window.present();
            ASSERT_TRUE(runMainLoopUntil([&] { return field->get_mapped() && field->get_width() > 0; }, 60s));
            field->grab_focus();
            // Selected again until a frame is drawn with the selection: a
            // test beside this one that selects text on the same display takes
            // the primary selection, and a field then lets its own go; a
            // folder's field selects its whole name once it has shown.
            int start = 0;
            int end = 0;
            ASSERT_TRUE(runMainLoopUntilSeen([&] {
                kind.select(*field);
                waitForFrame(window);
                return gtk_editable_get_selection_bounds(GTK_EDITABLE(field->gobj()), &start, &end) && start == typed;
            }, 60s)) << "selected from " << start << " to " << end;

            // Where the selected range begins and the text ends, in the
            // text's own node.
            GtkWidget* node = GTK_WIDGET(field->gobj());
            if (!GTK_IS_TEXT(node))
                node = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(node)));
            ASSERT_TRUE(GTK_IS_TEXT(node));
            PangoLayout* layout = gtk_widget_create_pango_layout(node, text.c_str());
            PangoRectangle at;
            pango_layout_index_to_pos(layout, typed, &at);
            int boundary = at.x / PANGO_SCALE;
            int textWidth = 0;
            pango_layout_get_pixel_size(layout, &textWidth, nullptr);
            g_object_unref(layout);
            ASSERT_LT(textWidth, gtk_widget_get_width(node)) << "the text fits, unscrolled";

            auto rendered = renderWindow(window);
            ASSERT_TRUE(rendered);
            Gtk::Widget& textNode = *Glib::wrap(node);
            std::vector<GdkRGBA> typedPart;
            std::vector<GdkRGBA> selectedPart;
            for (int y = 0; y < gtk_widget_get_height(node); ++y) {
                for (int x = 0; x < textWidth; ++x) {
                    auto colour = rendered->at(textNode, x, y);
                    ASSERT_TRUE(colour);
                    if (x < boundary - 2)
                        typedPart.push_back(*colour);
                    else if (x > boundary + 2 && x < textWidth - 2)
                        selectedPart.push_back(*colour);
                }
            }
            GdkRGBA behindTyped = commonest(typedPart);
            GdkRGBA behindSelected = commonest(selectedPart);
            EXPECT_GE(contrast(behindSelected, behindTyped), 2.0) << "the selection stands out from its field";
            // Only the edges of a glyph may pass through the selection's colour.
            auto highlighted = std::count_if(typedPart.begin(), typedPart.end(),
                [&](const GdkRGBA& colour) { return near(colour, behindSelected); });
            EXPECT_LT(double(highlighted), 0.05 * double(typedPart.size())) << "the typed part shows no selection";
            double brightest = 1;
            for (const GdkRGBA& colour : selectedPart)
                brightest = std::max(brightest, contrast(colour, behindSelected));
            EXPECT_GE(brightest, 4.5) << "selected text stays readable";
            // Its folder row ends a name field before it goes; here the test does.
            if (auto* name = dynamic_cast<FolderNameField*>(field))
                name->cancel();
            window.destroy();
            settleWindows();
        }
    }
}
