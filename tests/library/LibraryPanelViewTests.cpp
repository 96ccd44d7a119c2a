// The Library panel as a person sees it: the section bar and its names at
// every width, the search row, switching sections with a search typed, and
// how the lists scroll, fade at their cut-off ends and draw their
// highlighted row.
#include "../browser/UiFixture.h"
#include "support/RenderedWindow.h"

#include "browser/BrowserWindow.h"
#include "favicon/FaviconStore.h"
#include "library/LibraryBookmarkList.h"
#include "library/LibraryHistoryList.h"
#include "library/LibraryPanel.h"
#include "library/LibraryScrollList.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/SpringMotion.h"
#include "store/HistoryEntry.h"
#include "store/LibraryListModel.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>

#include <cmath>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class LibraryPanelViewTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;

    void TearDown() override
    {
        if (view)
            view->detach();
        UiFixture::TearDown();
    }

    void visits(int count)
    {
        for (int index = 0; index < count; ++index) {
            auto address = "https://site" + std::to_string(index) + ".example/";
            store->modelContext()->insert(std::make_shared<HistoryEntry>(
                url(address.c_str()), "Visit " + std::to_string(index), clock - std::chrono::seconds(index + 1)));
        }
        store->save();
    }

    LibraryPanel& openLibrary(LibrarySection section, int width = 1200, int height = 760)
    {
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, width, height);
        view->attach(toplevel->gobj());
        settle();
        window->presentLibrary(section, true, true);
        settle();
        EXPECT_TRUE(view->libraryPanel());
        return *view->libraryPanel();
    }

    // The section buttons a person can see, in the bar's order.
    static std::vector<GtkWidget*> shownSectionButtons(LibraryPanel& panel)
    {
        std::vector<GtkWidget*> shown;
        for (auto* button : withClass(panel, "library-section-button")) {
            if (gtk_widget_get_mapped(button))
                shown.push_back(button);
        }
        return shown;
    }

    static std::vector<Gtk::Label*> shownLabels(GtkWidget* top)
    {
        std::vector<Gtk::Label*> labels;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
            if (!gtk_widget_get_mapped(widget))
                return;
            if (GTK_IS_LABEL(widget))
                labels.push_back(Glib::wrap(GTK_LABEL(widget)));
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                walk(child);
        };
        walk(top);
        return labels;
    }

    static double brightness(const GdkRGBA& colour) { return (colour.red + colour.green + colour.blue) / 3; }
};

} // namespace

// A narrow card has no room for the names: the bar shows the four symbols,
// whole, rather than names cut short; each still tells its name on hover.
TEST_F(LibraryPanelViewTest, ANarrowBarShowsSymbolsRatherThanCutNames)
{
    const char* names[] = { "History", "Bookmarks", "Downloads", "Archived" };
    for (int width : { 1200, 360 }) {
        SCOPED_TRACE(width);
        auto& panel = openLibrary(LibrarySection::history, width, 600);
        auto buttons = shownSectionButtons(panel);
        ASSERT_EQ(buttons.size(), 4u);
        auto bar = boundsInWindow(*Glib::wrap(gtk_widget_get_parent(gtk_widget_get_parent(buttons[0]))));
        std::vector<std::string> shownNames;
        for (size_t index = 0; index < buttons.size(); ++index) {
            auto* tooltip = gtk_widget_get_tooltip_text(buttons[index]);
            EXPECT_STREQ(tooltip ? tooltip : "", names[index]);
            auto bounds = boundsInWindow(*Glib::wrap(buttons[index]));
            EXPECT_LE(bounds[0] + bounds[2], bar[0] + bar[2]) << names[index] << " lies inside the bar";
            for (auto* label : shownLabels(buttons[index])) {
                EXPECT_FALSE(pango_layout_is_ellipsized(label->get_layout()->gobj())) << label->get_text();
                shownNames.push_back(label->get_text());
            }
        }
        if (width == 1200)
            EXPECT_EQ(shownNames, std::vector<std::string>(std::begin(names), std::end(names)));
        else
            EXPECT_TRUE(shownNames.empty()) << "symbols only";
        view->detach();
        view = nullptr;
        window->closeLibrary();
        UiFixture::TearDown();
    }
}

// The search row shows one magnifier, its own; the field draws no second one.
TEST_F(LibraryPanelViewTest, TheSearchRowShowsOneMagnifier)
{
    auto& panel = openLibrary(LibrarySection::history);
    auto rows = withClass(panel, "library-search-row");
    ASSERT_EQ(rows.size(), 1u);
    int magnifiers = 0;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        if (!gtk_widget_get_mapped(widget))
            return;
        if (GTK_IS_IMAGE(widget) && g_strcmp0(gtk_image_get_icon_name(GTK_IMAGE(widget)), "system-search-symbolic") == 0)
            ++magnifiers;
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            walk(child);
    };
    walk(rows[0]);
    EXPECT_EQ(magnifiers, 1);
}

// A search belongs to the section it was typed in: the next section shows
// all of its rows and an empty field, with the keyboard still in the field.
TEST_F(LibraryPanelViewTest, ChangingSectionsClearsTheSearch)
{
    visits(3);
    store->toggleBookmark(url("https://odd.example/"), "Odd");
    clock += 1s;
    store->toggleBookmark(url("https://even.example/"), "Even");
    auto& panel = openLibrary(LibrarySection::bookmarks);
    panel.searchField().set_text("odd");
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.bookmarkList()->model()->rows().size() == 1; }));

    // A button's activation ends a moment later, as a click would.
    gtk_widget_activate(shownSectionButtons(panel)[0]);
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.historyList() != nullptr; }, 60s));
    settle();
    EXPECT_EQ(panel.searchField().get_text(), "");
    EXPECT_EQ(panel.historyList()->model()->query(), "");
    EXPECT_EQ(panel.historyList()->model()->rows().size(), 3u);
    EXPECT_EQ(panel.searchField().get_placeholder_text(), "Search history");
    auto* focus = toplevel->get_focus();
    EXPECT_TRUE(focus && (focus == &panel.searchField() || focus->is_ancestor(panel.searchField())));

    panel.searchField().set_text("visit 2");
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.historyList()->model()->rows().size() == 1; }));
    window->presentLibrary(LibrarySection::bookmarks, true, true);
    settle();
    ASSERT_TRUE(panel.bookmarkList());
    EXPECT_EQ(panel.searchField().get_text(), "");
    EXPECT_EQ(panel.bookmarkList()->model()->rows().size(), 2u);
}

// A list fades an end only while rows lie beyond it.
TEST_F(LibraryPanelViewTest, AListFadesTheEndsItCutsOff)
{
    visits(60);
    auto& panel = openLibrary(LibrarySection::history, 1000, 600);
    auto* list = panel.historyList();
    ASSERT_TRUE(list);
    auto fades = withClass(*list, "scroll-edge-fade");
    ASSERT_EQ(fades.size(), 1u) << "the rows scroll inside an edge fade";
    auto& fade = *dynamic_cast<ScrollEdgeFade*>(Glib::wrap(fades[0]));
    auto adjustment = list->scroller().get_vadjustment();
    struct Step {
        const char* name;
        std::function<double()> offset;
        ScrollOverflow overflow;
    } steps[] = {
        { "at the top", [] { return 0.0; }, { false, true } },
        { "one point down", [] { return 1.0; }, { true, true } },
        { "at the end", [&] { return adjustment->get_upper() - adjustment->get_page_size(); }, { true, false } },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        adjustment->set_value(step.offset());
        settle();
        EXPECT_EQ(fade.overflow(), step.overflow);
    }

    // One row fits: neither end fades.
    panel.searchField().set_text("visit 42");
    ASSERT_TRUE(runMainLoopUntil([&] { return list->model()->rows().size() == 1; }));
    settle();
    EXPECT_EQ(fade.overflow(), (ScrollOverflow { false, false }));
}

// Down past the last row in view glides the list with the quick spring until
// the row's bottom sits 18 points above the list's bottom; with animations
// off (Reduce Motion) it jumps there at once.
TEST_F(LibraryPanelViewTest, TheListGlidesToTheHighlightedRow)
{
    visits(60);
    auto& panel = openLibrary(LibrarySection::history, 1000, 600);
    auto* list = panel.historyList();
    ASSERT_TRUE(list);
    // The pointer resting on the test display must not take the highlight.
    list->set_can_target(false);
    list->model()->highlight(list->model()->rows().front().id);
    auto adjustment = list->scroller().get_vadjustment();
    ASSERT_EQ(adjustment->get_value(), 0);
    // A slow spring, so that even a busy machine draws it between its ends.
    SpringMotion::setPaceForTesting(10);
    std::vector<double> offsets;
    auto watch = adjustment->signal_value_changed().connect([&] { offsets.push_back(adjustment->get_value()); });

    // The rows below the day's header that the list shows whole, then one more.
    int presses = int((adjustment->get_page_size() - 8 - 28 - 2) / 42) + 1;
    for (int press = 1; press <= presses; ++press)
        list->handleKey({ LibraryKey::down, press });
    double bottom = 8 + 28 + 2 + 42.0 * presses + 40;
    double target = bottom + 18 - list->scrollList().geometry().viewport;
    ASSERT_GT(target, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return std::abs(adjustment->get_value() - target) < 0.5; }, 60s))
        << adjustment->get_value() << " for " << target;
    EXPECT_TRUE(std::any_of(offsets.begin(), offsets.end(), [&](double offset) { return offset > 0.5 && offset < target - 0.5; }))
        << "the list moved through the offsets between, not in one jump";
    watch.disconnect();
    SpringMotion::setPaceForTesting(1);

    // Reduce Motion.
    auto settings = Gtk::Settings::get_default();
    settings->property_gtk_enable_animations() = false;
    offsets.clear();
    watch = adjustment->signal_value_changed().connect([&] { offsets.push_back(adjustment->get_value()); });
    double before = adjustment->get_value();
    for (int press = presses + 1; press <= presses + 20; ++press)
        list->handleKey({ LibraryKey::down, press });
    EXPECT_GT(adjustment->get_value(), before) << "at once, without a frame";
    settings->property_gtk_enable_animations() = true;
    watch.disconnect();
}

// The highlighted row wears the kit's selected fill: a neutral lift over the
// card, lighter than a plain row and never tinted with the desktop's accent.
TEST_F(LibraryPanelViewTest, TheHighlightedRowIsANeutralLift)
{
    visits(5);
    auto& panel = openLibrary(LibrarySection::history);
    auto* list = panel.historyList();
    ASSERT_TRUE(list);
    auto lit = withClass(*list, "highlighted");
    ASSERT_EQ(lit.size(), 1u);
    Gtk::Widget* plain = nullptr;
    for (auto* row : withClass(*list, "library-row")) {
        if (gtk_widget_get_mapped(row) && !gtk_widget_has_css_class(row, "highlighted")
            && !gtk_widget_has_css_class(row, "hovered"))
            plain = Glib::wrap(row);
    }
    ASSERT_TRUE(plain);
    auto& highlighted = *Glib::wrap(lit[0]);
    // Past the transitions of the row's fill.
    std::optional<GdkRGBA> litColour, plainColour;
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto rendered = renderWindow(*toplevel);
        if (!rendered)
            return false;
        auto before = litColour;
        // Near the row's top edge, clear of its texts and of its hairline.
        litColour = rendered->at(highlighted, highlighted.get_width() / 2.0, 3);
        plainColour = rendered->at(*plain, plain->get_width() / 2.0, 3);
        return before && litColour && before->red == litColour->red && before->blue == litColour->blue;
    }, 60s));
    EXPECT_LT(std::abs(litColour->red - litColour->blue), 0.03) << litColour->red << " " << litColour->blue;
    EXPECT_LT(std::abs(litColour->green - litColour->blue), 0.03);
    EXPECT_GT(brightness(*litColour), brightness(*plainColour) + 0.03);
}
