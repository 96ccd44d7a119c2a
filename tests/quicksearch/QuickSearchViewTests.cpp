// The Quick Search card: what it shows under the field for each state of the
// model and of the results page, how it borrows the page without ever
// destroying it, the wash and track it draws, and what its field's keys and
// edits reach.
#include "QuickSearchWidgetTesting.h"

#include "design/KitLook.h"
#include "platform/GObjectRef.h"
#include "quicksearch/QuickSearchView.h"
#include "store/HistoryEntry.h"
#include "store/StoreFixture.h"
#include "support/MainLoop.h"
#include "support/RenderedWindow.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

namespace tavro::testing {
namespace {

using Content = QuickSearchModel::Content;
using LoadState = QuickSearchLoadState;

TEST(QuickSearchCardRules, TheWashFollowsTheWindowStyleAndReduceTransparency)
{
    struct Row {
        WindowStyle style;
        bool reduceTransparency;
        double opacity;
    } rows[] = {
        { WindowStyle::glassControls, false, 0.42 },
        { WindowStyle::glassSidebar, false, 0.42 },
        { WindowStyle::seeThrough, false, 0.6 },
        { WindowStyle::solid, false, 1.0 },
        { WindowStyle::glassControls, true, 1.0 },
        { WindowStyle::seeThrough, true, 1.0 },
        { WindowStyle::solid, true, 1.0 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << int(WindowStyle::Case(row.style)) << " " << row.reduceTransparency);
        EXPECT_DOUBLE_EQ(QuickSearchView::washOpacity(row.style, row.reduceTransparency), row.opacity);
    }
}

TEST(QuickSearchCardRules, ResultsShowOnlyWithAPageAndTheTrackMovesOnlyWhileItLoads)
{
    auto results = Content::results("rain", *Url::parse("https://www.google.com/search?q=rain"));
    EXPECT_EQ(QuickSearchView::bodyFor(Content::empty(), true), QuickSearchBody::empty);
    EXPECT_EQ(QuickSearchView::bodyFor(results, false), QuickSearchBody::empty) << "no results web view yet";
    EXPECT_EQ(QuickSearchView::bodyFor(results, true), QuickSearchBody::results);

    struct Row {
        QuickSearchBody body;
        LoadState state;
        bool loading;
    } rows[] = {
        { QuickSearchBody::results, LoadState::loading(), true },
        { QuickSearchBody::results, LoadState::loaded(), false },
        { QuickSearchBody::results, LoadState::idle(), false },
        { QuickSearchBody::results, LoadState::failed("offline"), false },
        { QuickSearchBody::empty, LoadState::loading(), false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(int(row.state.kind));
        EXPECT_EQ(QuickSearchView::isLoading(row.body, row.state), row.loading);
    }

    // The theme's first colour tints the glint.
    SpaceTheme theme { { SpaceColor::teal, SpaceColor::rose }, 80 };
    EXPECT_EQ(QuickSearchView::trackTint(theme), SpaceColor(SpaceColor::teal).color());
    // The glint starts wholly beyond the left end and ends wholly beyond the right.
    EXPECT_DOUBLE_EQ(QuickSearchTrack::glintOffset(0, 680), -252);
    EXPECT_DOUBLE_EQ(QuickSearchTrack::glintOffset(1, 680), 680);
}

TEST(QuickSearchCardStyle, TheStyleSheetParses)
{
    if (!prepareQuickSearchWidgets())
        GTEST_SKIP() << "no display";
    EXPECT_EQ(loadQuickSearchStyle(), "");
}

class QuickSearchViewTests : public StoreFixture {
protected:
    void SetUp() override
    {
        if (!prepareQuickSearchWidgets())
            GTEST_SKIP() << "no display";
        store = makeStore();
        model = std::make_unique<QuickSearchModel>(QuickSearchModel::Collaborators {
            [] { return SearchEngine(SearchEngine::google); },
            [this] { return clock; },
            [this] { return InlineCompletionIndex::fromStore(*store, clock); },
        });
    }

    void TearDown() override
    {
        if (window)
            window->destroy();
        // A test that turned them on does not leave them on for the next.
        if (auto* settings = gtk_settings_get_default())
            g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    }

    std::shared_ptr<BrowserStore> store;
    std::unique_ptr<QuickSearchModel> model;
    int submits = 0;
    int escapes = 0;
    std::unique_ptr<Gtk::Window> window;

    QuickSearchActions actions()
    {
        return { [this] { ++submits; }, [this] { ++escapes; } };
    }

    // The card in a window of the card's width, as the panel shows it.
    QuickSearchView& showCard(QuickSearchLook look = {}, int focusRequest = 1)
    {
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(680, 560);
        auto* card = Gtk::make_managed<QuickSearchView>(*model, look, focusRequest, actions());
        card->set_valign(Gtk::Align::START);
        window->set_child(*card);
        window->present();
        EXPECT_TRUE(settleWindows());
        return *card;
    }

    // A stand-in for the results web view, held by the test as its owner
    // holds the real one.
    struct Page {
        GRef<GtkWidget> held = GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        Gtk::Widget* get() const { return Glib::wrap(held.get()); }
        Gtk::Widget* operator->() const { return get(); }
        GtkWidget* gobj() const { return held.get(); }
    };
    static Page makePage() { return {}; }

    void search(const char* words)
    {
        model->edit(words, false);
        ASSERT_EQ(model->submit().kind, QuickSearchModel::SubmitOutcome::Case::showResults);
    }

    static int naturalHeight(Gtk::Widget& widget)
    {
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        widget.measure(Gtk::Orientation::VERTICAL, 680, minimum, natural, minimumBaseline, naturalBaseline);
        return natural;
    }
};

TEST_F(QuickSearchViewTests, NothingAskedShowsTheFieldRowAlone)
{
    QuickSearchView card(*model, {}, 0, actions());
    EXPECT_EQ(card.shown(), QuickSearchBody::empty);
    EXPECT_FALSE(card.showsBody());
    EXPECT_EQ(naturalHeight(card), QuickSearchView::fieldRowHeight);

    // Results asked before the controller has made a page: still collapsed.
    int shownChanges = 0;
    card.shownChanged.connect([&] { ++shownChanges; });
    search("rain");
    EXPECT_EQ(card.shown(), QuickSearchBody::empty);
    EXPECT_EQ(shownChanges, 0);
    EXPECT_EQ(naturalHeight(card), QuickSearchView::fieldRowHeight);
}

TEST_F(QuickSearchViewTests, ResultsShowTheBorrowedPageThenItsLoadThenItsFailure)
{
    auto page = makePage();
    QuickSearchView card(*model, {}, 0, actions());
    int shownChanges = 0;
    card.shownChanged.connect([&] { ++shownChanges; });
    card.setResultsPage(page.get());
    EXPECT_EQ(card.resultsHost().hosted(), nullptr) << "nothing asked: the page stays where it is";

    search("rain");
    card.setLoadState(LoadState::loading());
    EXPECT_EQ(card.shown(), QuickSearchBody::results);
    EXPECT_EQ(shownChanges, 1);
    EXPECT_TRUE(card.showsBody());
    EXPECT_EQ(card.resultsHost().hosted(), page.get());
    EXPECT_EQ(page->get_parent(), &card.resultsHost());
    EXPECT_TRUE(card.track().isLoading());
    EXPECT_FALSE(card.shownFailure());

    card.setLoadState(LoadState::loaded());
    EXPECT_FALSE(card.track().isLoading()) << "the line stays, the glint goes";
    EXPECT_TRUE(card.showsBody());

    card.setLoadState(LoadState::failed("The results could not be loaded."));
    EXPECT_EQ(card.shownFailure(), "The results could not be loaded.");
    EXPECT_FALSE(card.track().isLoading()) << "a failed load has a still track";

    // Cleared browsing data empties the model: the card collapses and lets
    // the page go without destroying it.
    model->reset();
    EXPECT_EQ(card.shown(), QuickSearchBody::empty);
    EXPECT_EQ(shownChanges, 2);
    EXPECT_FALSE(card.showsBody());
    EXPECT_EQ(page->get_parent(), nullptr);
    EXPECT_EQ(G_OBJECT(page.gobj())->ref_count, 1u) << "only its owner holds it";
    EXPECT_EQ(naturalHeight(card), QuickSearchView::fieldRowHeight);
}

TEST_F(QuickSearchViewTests, ARebuiltPageTakesTheOldOnesPlaceAndEachCardOnlyBorrowsIt)
{
    auto first = makePage();
    auto second = makePage();
    search("snow");
    {
        QuickSearchView card(*model, {}, 0, actions());
        card.setResultsPage(first.get());
        EXPECT_EQ(first->get_parent(), &card.resultsHost());
        card.setResultsPage(second.get());
        EXPECT_EQ(second->get_parent(), &card.resultsHost());
        EXPECT_EQ(first->get_parent(), nullptr);
        EXPECT_EQ(card.shown(), QuickSearchBody::results);
    }
    // The card went with the hide; the page is whole for the next show.
    EXPECT_EQ(second->get_parent(), nullptr);
    EXPECT_EQ(G_OBJECT(second.gobj())->ref_count, 1u);

    QuickSearchView next(*model, {}, 0, actions());
    next.setResultsPage(second.get());
    EXPECT_EQ(second->get_parent(), &next.resultsHost());
    // A second card that takes the page leaves the first one without it.
    QuickSearchView other(*model, {}, 0, actions());
    other.setResultsPage(second.get());
    EXPECT_EQ(second->get_parent(), &other.resultsHost());
    EXPECT_EQ(next.resultsHost().hosted(), nullptr);
}

TEST_F(QuickSearchViewTests, TypingCompletesFromTheHistoryAndTheKeysReachTheController)
{
    store->modelContext()->insert(
        std::make_shared<HistoryEntry>(url("https://weather.example.com/today"), "Weather", clock - std::chrono::hours(1)));
    auto& card = showCard();
    auto& field = card.field();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_focus() == &field; })) << "the card's field takes the keyboard";

    g_signal_emit_by_name(field.gobj(), "insert-at-cursor", "w");
    ASSERT_TRUE(runMainLoopUntil([&] { return field.get_text() == "weather.example.com"; }));
    int start = 0, end = 0;
    ASSERT_TRUE(field.get_selection_bounds(start, end));
    EXPECT_EQ(std::pair(start, end), std::pair(1, 19));
    EXPECT_EQ(model->text.get(), "w");

    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return));
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Escape));
    EXPECT_EQ(std::pair(submits, escapes), std::pair(1, 1));

    // The controller's Escape drops the completion; the field shows the typed text.
    model->clearCompletion();
    EXPECT_EQ(field.get_text(), "w");

    // A new focus request takes the keyboard back.
    window->unset_focus();
    card.setFocusRequest(2);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_focus() == &field; }));
}

TEST_F(QuickSearchViewTests, ALoadingTrackUnderReduceMotionIsAStillLineInTheThemesFirstColour)
{
    auto page = makePage();
    search("rain");
    QuickSearchLook look { SpaceTheme { { SpaceColor::sunset }, 80 }, WindowStyle::solid };
    auto& card = showCard(look);
    card.setResultsPage(page.get());
    card.setLoadState(LoadState::loading());
    ASSERT_TRUE(settleWindows());
    EXPECT_FALSE(card.track().isSweeping()) << "animations are off";

    auto tintAtTrack = [&] {
        auto rendered = renderWindow(*window);
        EXPECT_TRUE(rendered);
        auto colour = rendered ? rendered->at(const_cast<QuickSearchTrack&>(card.track()), 340, 0) : std::nullopt;
        EXPECT_TRUE(colour);
        return colour.value_or(GdkRGBA {});
    };
    GdkRGBA loading = tintAtTrack();
    card.setLoadState(LoadState::loaded());
    ASSERT_TRUE(settleWindows());
    GdkRGBA loaded = tintAtTrack();

    // Over the same wash, the still line adds sunset's light: much more red
    // than blue, where the hairline alone adds a little grey.
    GlassFloor::RGB sunset = SpaceColor(SpaceColor::sunset).color();
    ASSERT_GT(sunset.red - sunset.blue, 0.3);
    EXPECT_GT(loading.red - loaded.red, 0.15);
    EXPECT_GT((loading.red - loaded.red) - (loading.blue - loaded.blue), 0.1);

    // The panel's card goes with its window; the page it showed does not.
    window->destroy();
    window.reset();
    EXPECT_EQ(page->get_parent(), nullptr);
    EXPECT_EQ(G_OBJECT(page.gobj())->ref_count, 1u);
}

TEST_F(QuickSearchViewTests, WithMotionTheGlintSweepsWhileLoadingAndStopsAfter)
{
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
    auto page = makePage();
    search("rain");
    auto& card = showCard();
    card.setResultsPage(page.get());
    card.setLoadState(LoadState::loading());
    EXPECT_TRUE(card.track().isSweeping());
    ASSERT_TRUE(settleWindows());
    ASSERT_TRUE(renderWindow(*window)) << "the glint draws";

    card.setLoadState(LoadState::loaded());
    // It fades out with the spring, then stops.
    EXPECT_TRUE(runMainLoopUntil([&] { return !card.track().isSweeping(); }));
}

TEST_F(QuickSearchViewTests, AFailedLoadShowsItsMessageCentredInLinesAtMost360Wide)
{
    auto page = makePage();
    search("rain");
    auto& card = showCard();
    card.set_size_request(-1, 560);
    card.setResultsPage(page.get());
    const std::string message = "The results could not be loaded. Check the connection of this computer and try again.";
    card.setLoadState(LoadState::failed(message));
    ASSERT_TRUE(settleWindows());
    ASSERT_EQ(card.shownFailure(), message);

    auto& label = const_cast<Gtk::Label&>(card.failureText());
    EXPECT_LE(label.get_width(), QuickSearchView::failureTextWidth);
    EXPECT_GT(label.get_height(), 20) << "the message wraps onto a second line";
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), centre;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(label.gobj()), GTK_WIDGET(card.gobj()), &origin, &centre));
    EXPECT_NEAR(centre.x + label.get_width() / 2.0, card.get_width() / 2.0, 1) << "centred across the card";
}

TEST_F(QuickSearchViewTests, AMovedInWebViewTakesTheDesktopsPageStyle)
{
    auto style = PageAppearance::Style::dark;
    QuickSearchResultsHost host([&] { return style; });
    auto webView = GRef<GtkWidget>::retain(webkit_web_view_new());
    GdkRGBA transparent { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(webView.get()), &transparent);

    host.attach(Glib::wrap(webView.get()));
    EXPECT_EQ(host.style(), PageAppearance::Style::dark);
    EXPECT_TRUE(host.has_css_class("dark"));
    GdkRGBA canvas;
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(webView.get()), &canvas);
    EXPECT_EQ(canvas.alpha, 1.0) << "the page canvas is opaque, as in the browser's tabs";

    // The style is taken at each move in, not followed in between.
    style = PageAppearance::Style::light;
    host.attach(Glib::wrap(webView.get()));
    EXPECT_TRUE(host.has_css_class("dark"));
    host.dismantle();
    host.attach(Glib::wrap(webView.get()));
    EXPECT_TRUE(host.has_css_class("light"));
    EXPECT_FALSE(host.has_css_class("dark"));
    host.dismantle();
    EXPECT_EQ(G_OBJECT(webView.get())->ref_count, 1u);
}

} // namespace
} // namespace tavro::testing
