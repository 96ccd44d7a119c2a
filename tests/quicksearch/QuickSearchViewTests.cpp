// The Quick Search card: what it shows under the field for each state of the
// model and of the results page, how it borrows the page without ever
// destroying it, the wash and track it draws, the Deep Search hint and
// answer, and what its field's keys and edits reach.
#include "QuickSearchWidgetTesting.h"

#include "deepsearch/SummaryEngine.h"
#include "design/HoverRow.h"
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
using Phase = DeepSearchModel::Phase;
using Kind = Phase::Kind;

// Results held until the test hands them over.
class HeldResults final : public SearchResultsProvider {
public:
    // A cancel empties the slot, so a stopped search leaves nothing for the test to answer. There
    // is one slot: a second search replaces the handler of the first.
    CancelFunction results(const std::string&, std::function<void(Outcome)> handler) override
    {
        pending = std::move(handler);
        return [this] { pending = nullptr; };
    }
    // The slot is emptied before the handler runs, so a handler that starts another search can
    // store its own handler here without destroying the one still running. With nothing pending
    // the call throws, so a test first asserts that a search is waiting.
    void answer(Outcome outcome) { std::exchange(pending, nullptr)(std::move(outcome)); }
    std::function<void(Outcome)> pending;
};

// Every page read, on a later turn, with text enough to be used.
class EveryPageReads final : public DeepSearchPageReader {
public:
    // The handler runs from an idle callback, after this call has returned, so the caller already
    // holds the cancel function when the page arrives. Nothing is read until the test turns the
    // main loop.
    CancelFunction read(const std::string& address, std::function<void(std::optional<PageContent>)> handler) override
    {
        auto connection = Glib::signal_idle().connect([address, handler] {
            PageContent content;
            content.title = "Ice at " + address;
            // The sentence with its space is 65 characters, so eight of them make a page of 520.
            for (int i = 0; i < 8; ++i)
                content.text += "The glacier of the northern valley retreated by five kilometres. ";
            handler(std::move(content));
            return false;
        });
        // Disconnecting removes the idle callback if it has not run yet. Once it has run, its
        // false return has already removed it and the disconnect does nothing.
        return [connection]() mutable { connection.disconnect(); };
    }
};

TEST(QuickSearchCardRules, TheWashFollowsTheWindowStyleAndReduceTransparency)
{
    // Reduce Transparency outranks the style: glassControls goes from 0.42 to 1.0 and seeThrough
    // from 0.6 to 1.0, while solid is opaque either way.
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
    // The second argument says whether there is a page to show. A page alone is not enough,
    // because the model must also hold results.
    EXPECT_EQ(QuickSearchView::bodyFor(Content::empty(), true), QuickSearchBody::empty);
    EXPECT_EQ(QuickSearchView::bodyFor(results, false), QuickSearchBody::empty) << "no results web view yet";
    EXPECT_EQ(QuickSearchView::bodyFor(results, true), QuickSearchBody::results);

    // Both halves must hold: the results body and a load in progress. The last two rows keep the
    // load in progress and change only the body, which stills the track.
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
        { QuickSearchBody::answer, LoadState::loading(), false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(int(row.state.kind));
        EXPECT_EQ(QuickSearchView::isLoading(row.body, row.state), row.loading);
    }

    // An answer only while its Deep Search exists; the track moves until it
    // is written or has failed, whatever the results page does.
    EXPECT_EQ(QuickSearchView::bodyFor(Content::deepSearch("rain"), true, true), QuickSearchBody::answer);
    // The third argument says whether the Deep Search exists. Without it the card collapses; it
    // does not fall back to the results page, though one is there.
    EXPECT_EQ(QuickSearchView::bodyFor(Content::deepSearch("rain"), true, false), QuickSearchBody::empty);
    // The page is loaded in each of these checks, so a moving track can come only from the phase.
    struct PhaseRow {
        Phase phase;
        bool loading;
    } phases[] = {
        { { Kind::searching }, true },
        { { Kind::reading, 2 }, true },
        { { Kind::writing }, true },
        { { Kind::done }, false },
        { { Kind::failed, 0, "offline" }, false },
    };
    for (auto& row : phases) {
        SCOPED_TRACE(int(row.phase.kind));
        EXPECT_EQ(QuickSearchView::isLoading(QuickSearchBody::answer, LoadState::loaded(), row.phase), row.loading);
        // The reverse also holds: a Deep Search that is still running does not move the track
        // while the results are what the card shows.
        EXPECT_FALSE(QuickSearchView::isLoading(QuickSearchBody::results, LoadState::loaded(), row.phase));
    }

    // The theme's first colour tints the glint.
    SpaceTheme theme { { SpaceColor::teal, SpaceColor::rose }, 80 };
    EXPECT_EQ(QuickSearchView::trackTint(theme), SpaceColor(SpaceColor::teal).color());
    // The glint starts wholly beyond the left end and ends wholly beyond the right.
    EXPECT_DOUBLE_EQ(QuickSearchTrack::glintOffset(0, 680), -252);
    // At a width of 680 the left edge of the glint travels from -252 to 680, 932 in all, so a
    // glint up to 252 wide is out of sight at both ends.
    EXPECT_DOUBLE_EQ(QuickSearchTrack::glintOffset(1, 680), 680);
}

TEST(QuickSearchCardStyle, TheStyleSheetParses)
{
    if (!prepareQuickSearchWidgets())
        GTEST_SKIP() << "no display";
    // The loader returns its complaints as text, so a sheet that fails to parse prints them in the
    // test's failure.
    EXPECT_EQ(loadQuickSearchStyle(), "");
}

// Gives each test a fresh store and a real model whose surroundings are fields of the fixture.
// Tests drive the model directly, as the controller would, and watch the card follow; the card's
// own requests end in counters and change nothing in the model.
class QuickSearchViewTests : public StoreFixture {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs, so it must cope
        // with a window that was never made and with no default settings.
        if (!prepareQuickSearchWidgets())
            GTEST_SKIP() << "no display";
        // The store comes before the model because one of the model's functions dereferences it.
        store = makeStore();
        // The functions capture the fixture and read its fields when they are called. A test can
        // therefore change a field later, and the card follows once prepareForShow has made the
        // model ask again.
        model = std::make_unique<QuickSearchModel>(QuickSearchModel::Collaborators {
            [] { return SearchEngine(SearchEngine::google); },
            [this] { return clock; },
            [this] { return InlineCompletionIndex::fromStore(*store, clock); },
            [this] { return deepSearchAvailable; },
            [this](const std::string& query) {
                // Each Deep Search shares the fixture's results and reader, so a test answers its
                // web search through the results field and lets the main loop deliver the pages.
                return std::make_shared<DeepSearchModel>(
                    query, results, reader, modelServer, [] { return std::optional<std::string>(); }, "Google");
            },
            [this] { return unavailableReason; },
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

    // Off unless a test turns it on, so a card starts without the hint. Changing it has no effect
    // on the card until prepareForShow.
    bool deepSearchAvailable = false;
    std::optional<std::string> unavailableReason;
    // Declared before the model, as are the reader and the server, so all three are destroyed
    // after it.
    HeldResults results;
    EveryPageReads reader;
    // No address: every answer fails, its sources kept.
    LocalModelServer modelServer;
    std::shared_ptr<BrowserStore> store;
    std::unique_ptr<QuickSearchModel> model;
    int submits = 0;
    int escapes = 0;
    int deepSearches = 0;
    int backs = 0;
    std::vector<std::string> opened;
    // Declared after the model, so it is destroyed first: the card inside it refers to the model.
    // It stays null in tests that build a card without a window.
    std::unique_ptr<Gtk::Window> window;

    QuickSearchActions actions()
    {
        // The order is submit, escape, Deep Search, back, open a source. The first four take no
        // arguments, so swapping two of them would still compile and only the counts would show
        // it.
        return { [this] { ++submits; }, [this] { ++escapes; }, [this] { ++deepSearches; }, [this] { ++backs; },
            [this](const Url& url) { opened.push_back(url.string()); } };
    }

    // The card in a window of the card's width, as the panel shows it.
    QuickSearchView& showCard(QuickSearchLook look = {}, int focusRequest = 1)
    {
        // The size matters to the tests that measure: 680 is also the width naturalHeight uses,
        // and half of it is where the track's colour is sampled.
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(680, 560);
        // The window owns the card, so the returned reference is good only until the window is
        // destroyed.
        auto* card = Gtk::make_managed<QuickSearchView>(*model, look, focusRequest, actions());
        // Without this the card would be stretched to the window's 560 instead of keeping its own
        // height at the top.
        card->set_valign(Gtk::Align::START);
        window->set_child(*card);
        window->present();
        // A plain expectation, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(settleWindows());
        return *card;
    }

    // A stand-in for the results web view, held by the test as its owner
    // holds the real one.
    struct Page {
        // This is the owner's reference. The tests that expect a count of 1 after a card lets go
        // are counting this one alone.
        GRef<GtkWidget> held = GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        // Wrapping the same widget again gives back the same C++ object, so pointers from separate
        // calls can be compared with what the host reports.
        Gtk::Widget* get() const { return Glib::wrap(held.get()); }
        Gtk::Widget* operator->() const { return get(); }
        GtkWidget* gobj() const { return held.get(); }
    };
    static Page makePage() { return {}; }

    void search(const char* words)
    {
        // The words go straight to the model, past the card's field and its keys, so the submits
        // counter does not move. They must be words to search for: an outcome other than
        // showResults fails here, though the assertion leaves only this helper and the calling
        // test goes on.
        model->edit(words, false);
        ASSERT_EQ(model->submit().kind, QuickSearchModel::SubmitOutcome::Case::showResults);
    }

    static int naturalHeight(Gtk::Widget& widget)
    {
        // Height is asked for at a width of 680, since wrapped content is taller in a narrower
        // card.
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        widget.measure(Gtk::Orientation::VERTICAL, 680, minimum, natural, minimumBaseline, naturalBaseline);
        return natural;
    }
};

TEST_F(QuickSearchViewTests, NothingAskedShowsTheFieldRowAlone)
{
    // No window is needed here: the card can be measured and follows the model without being on
    // screen.
    QuickSearchView card(*model, {}, 0, actions());
    EXPECT_EQ(card.shown(), QuickSearchBody::empty);
    EXPECT_FALSE(card.showsBody());
    EXPECT_EQ(naturalHeight(card), QuickSearchView::fieldRowHeight);

    // Results asked before the controller has made a page: still collapsed.
    int shownChanges = 0;
    card.shownChanged.connect([&] { ++shownChanges; });
    search("rain");
    // The model does hold results now, but with no page the body stays empty, so nothing is
    // announced and the height is unchanged.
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
    // Handing over the page and showing it are separate steps. The card remembers the page and
    // takes it into its host only once the body becomes results.
    card.setResultsPage(page.get());
    EXPECT_EQ(card.resultsHost().hosted(), nullptr) << "nothing asked: the page stays where it is";

    search("rain");
    card.setLoadState(LoadState::loading());
    EXPECT_EQ(card.shown(), QuickSearchBody::results);
    // The search alone changes what is shown. The load state set after it moves the track and does
    // not count as a second change.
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
    // The failure is shown within the results body, so it is not announced: the count of changes
    // is still 1 when the model is reset below.
    EXPECT_EQ(card.shownFailure(), "The results could not be loaded.");
    EXPECT_FALSE(card.track().isLoading()) << "a failed load has a still track";

    // Cleared browsing data empties the model: the card collapses and lets
    // the page go without destroying it.
    model->reset();
    EXPECT_EQ(card.shown(), QuickSearchBody::empty);
    EXPECT_EQ(shownChanges, 2);
    EXPECT_FALSE(card.showsBody());
    EXPECT_EQ(page->get_parent(), nullptr);
    // Losing its parent is not enough: a reference kept by the host would make this 2 and keep the
    // page alive after its owner dropped it.
    EXPECT_EQ(G_OBJECT(page.gobj())->ref_count, 1u) << "only its owner holds it";
    EXPECT_EQ(naturalHeight(card), QuickSearchView::fieldRowHeight);
}

TEST_F(QuickSearchViewTests, ARebuiltPageTakesTheOldOnesPlaceAndEachCardOnlyBorrowsIt)
{
    auto first = makePage();
    auto second = makePage();
    search("snow");
    {
        // The inner scope ends the card's life while both pages live on, as happens when the panel
        // hides.
        QuickSearchView card(*model, {}, 0, actions());
        card.setResultsPage(first.get());
        EXPECT_EQ(first->get_parent(), &card.resultsHost());
        // The swap happens while results are showing, so the first page must leave the host as the
        // second enters, without the card collapsing in between.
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
    // A widget has one parent at a time, so the second host has to take the page out of the first.
    // The first must then forget it, or it would later release a page that is no longer its own.
    EXPECT_EQ(next.resultsHost().hosted(), nullptr);
}

TEST_F(QuickSearchViewTests, TypingCompletesFromTheHistoryAndTheKeysReachTheController)
{
    // The entry goes in before the field is used, because completions come from an index built out
    // of the store. It is an hour older than the fixture's clock.
    store->modelContext()->insert(
        std::make_shared<HistoryEntry>(url("https://weather.example.com/today"), "Weather", clock - std::chrono::hours(1)));
    auto& card = showCard();
    auto& field = card.field();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_focus() == &field; })) << "the card's field takes the keyboard";

    // This inserts text at the cursor the way typing does. The completion may come on a later
    // turn, so the text is waited for.
    g_signal_emit_by_name(field.gobj(), "insert-at-cursor", "w");
    ASSERT_TRUE(runMainLoopUntil([&] { return field.get_text() == "weather.example.com"; }));
    int start = 0, end = 0;
    ASSERT_TRUE(field.get_selection_bounds(start, end));
    // The completed host has 19 characters. The typed one ends at 1 and the selection covers the
    // 18 added ones, so the next key typed would replace them.
    EXPECT_EQ(std::pair(start, end), std::pair(1, 19));
    // The completion lives in the field only; the model's text stays what was typed.
    EXPECT_EQ(model->text.get(), "w");

    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return));
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Escape));
    // The actions only count, so Escape has not touched the model and the completion still stands
    // until the test clears it.
    EXPECT_EQ(std::pair(submits, escapes), std::pair(1, 1));

    // The controller's Escape drops the completion; the field shows the typed text.
    model->clearCompletion();
    EXPECT_EQ(field.get_text(), "w");

    // A new focus request takes the keyboard back.
    window->unset_focus();
    // The card was made with request 1; a different number is what tells it to take the keyboard
    // again.
    card.setFocusRequest(2);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_focus() == &field; }));
}

TEST_F(QuickSearchViewTests, ALoadingTrackUnderReduceMotionIsAStillLineInTheThemesFirstColour)
{
    auto page = makePage();
    search("rain");
    // The solid style makes the wash opaque, so what lies behind the card cannot tint the sampled
    // pixel.
    QuickSearchLook look { SpaceTheme { { SpaceColor::sunset }, 80 }, WindowStyle::solid };
    auto& card = showCard(look);
    card.setResultsPage(page.get());
    card.setLoadState(LoadState::loading());
    ASSERT_TRUE(settleWindows());
    // Loading and sweeping are separate: the track is loading here, yet nothing moves.
    EXPECT_FALSE(card.track().isSweeping()) << "animations are off";

    auto tintAtTrack = [&] {
        auto rendered = renderWindow(*window);
        EXPECT_TRUE(rendered);
        // The point is halfway along the 680 wide track, on its top row. The cast is there because
        // the card hands out its track as const and the lookup takes a widget it may change.
        auto colour = rendered ? rendered->at(const_cast<QuickSearchTrack&>(card.track()), 340, 0) : std::nullopt;
        EXPECT_TRUE(colour);
        return colour.value_or(GdkRGBA {});
    };
    GdkRGBA loading = tintAtTrack();
    // Only the load state differs between the two pictures, so subtracting one colour from the
    // other leaves what the still line adds.
    card.setLoadState(LoadState::loaded());
    ASSERT_TRUE(settleWindows());
    GdkRGBA loaded = tintAtTrack();

    // Over the same wash, the still line adds sunset's light: much more red
    // than blue, where the hairline alone adds a little grey.
    GlassFloor::RGB sunset = SpaceColor(SpaceColor::sunset).color();
    // Checks the theme colour itself first. If sunset were nearly grey, the comparison of red with
    // blue below would prove nothing.
    ASSERT_GT(sunset.red - sunset.blue, 0.3);
    EXPECT_GT(loading.red - loaded.red, 0.15);
    // A grey line adds as much blue as red and gives 0 here. One that adds 0.3 of red and 0.1 of
    // blue gives 0.2 and passes.
    EXPECT_GT((loading.red - loaded.red) - (loading.blue - loaded.blue), 0.1);

    // The panel's card goes with its window; the page it showed does not.
    window->destroy();
    // Emptying the pointer keeps TearDown from destroying the window a second time.
    window.reset();
    EXPECT_EQ(page->get_parent(), nullptr);
    EXPECT_EQ(G_OBJECT(page.gobj())->ref_count, 1u);
}

TEST_F(QuickSearchViewTests, WithMotionTheGlintSweepsWhileLoadingAndStopsAfter)
{
    // Turned on before the card is made and its load begins. TearDown turns it off again even if
    // an assertion ends the test early.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
    auto page = makePage();
    search("rain");
    auto& card = showCard();
    card.setResultsPage(page.get());
    card.setLoadState(LoadState::loading());
    // Checked before the main loop runs, so the sweep has to start within setLoadState itself.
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
    // The height request gives the card a tall body, so the message is laid out in a full content
    // area.
    card.set_size_request(-1, 560);
    card.setResultsPage(page.get());
    const std::string message = "The results could not be loaded. Check the connection of this computer and try again.";
    card.setLoadState(LoadState::failed(message));
    ASSERT_TRUE(settleWindows());
    ASSERT_EQ(card.shownFailure(), message);

    auto& label = const_cast<Gtk::Label&>(card.failureText());
    // The limit is on the label, not the card: at 680 wide the card has room for longer lines, and
    // the message is long enough to need two.
    EXPECT_LE(label.get_width(), QuickSearchView::failureTextWidth);
    EXPECT_GT(label.get_height(), 20) << "the message wraps onto a second line";
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), centre;
    // Puts the label's left edge in the card's coordinates. A label 360 wide in a card 680 wide
    // would start at 160, and 160 + 180 is 340, the middle. The tolerance of 1 allows for an odd
    // pixel left over.
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(label.gobj()), GTK_WIDGET(card.gobj()), &origin, &centre));
    EXPECT_NEAR(centre.x + label.get_width() / 2.0, card.get_width() / 2.0, 1) << "centred across the card";
}

TEST_F(QuickSearchViewTests, AMovedInWebViewTakesTheDesktopsPageStyle)
{
    auto style = PageAppearance::Style::dark;
    // The host asks this function for the style, so changing the local variable changes what the
    // next move in will see.
    QuickSearchResultsHost host([&] { return style; });
    auto webView = GRef<GtkWidget>::retain(webkit_web_view_new());
    // The view starts out transparent, so the opaque canvas found below can only have been set by
    // the move in.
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
    // The view is already in this host, so attaching it again is no move and the style is not
    // asked for anew.
    EXPECT_TRUE(host.has_css_class("dark"));
    host.dismantle();
    host.attach(Glib::wrap(webView.get()));
    EXPECT_TRUE(host.has_css_class("light"));
    // The old class has to go as well, or rules for both styles would apply at once.
    EXPECT_FALSE(host.has_css_class("dark"));
    host.dismantle();
    EXPECT_EQ(G_OBJECT(webView.get())->ref_count, 1u);
}

TEST_F(QuickSearchViewTests, TheHintShowsWhileDeepSearchIsOfferedAndItAndCtrlReturnAskForIt)
{
    auto& card = showCard();
    EXPECT_FALSE(card.showsHint()) << "not offered before a show finds the model";
    EXPECT_FALSE(card.hint().get_mapped());

    deepSearchAvailable = true;
    // The flag alone changes nothing; this call makes the model ask again, and the card shows the
    // hint at once. Being mapped on screen can take further turns, so that is waited for.
    model->prepareForShow();
    EXPECT_TRUE(card.showsHint());
    ASSERT_TRUE(runMainLoopUntil([&] { return card.hint().get_mapped(); }));
    auto* words = dynamic_cast<Gtk::Label*>(card.hint().get_child());
    ASSERT_TRUE(words);
    EXPECT_EQ(words->get_text(), "Ctrl+\u21A9 Deep Search");
    EXPECT_EQ(card.hint().get_tooltip_text(), "An answer from the top results, written on this computer.");
    EXPECT_FALSE(words->get_wrap());
    // The field gives way to the hint: its words keep their natural width.
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    // With no height given, the natural width is what the words need on one line. A narrower label
    // would be squeezed by the field.
    words->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    EXPECT_TRUE(runMainLoopUntil([&] { return words->get_width() >= natural; })) << words->get_width() << " of " << natural;

    g_signal_emit_by_name(card.hint().gobj(), "clicked");
    EXPECT_TRUE(pressKey(GTK_WIDGET(card.field().gobj()), GDK_KEY_Return, GDK_CONTROL_MASK));
    EXPECT_TRUE(pressKey(GTK_WIDGET(card.field().gobj()), GDK_KEY_KP_Enter, GDK_CONTROL_MASK));
    // One click and two keys make three requests. No submits means that Ctrl is looked at before
    // Return is taken as a plain submit, on the main keys and the keypad alike.
    EXPECT_EQ(std::tuple(deepSearches, submits, escapes), std::tuple(3, 0, 0));

    deepSearchAvailable = false;
    model->prepareForShow();
    EXPECT_FALSE(card.showsHint());
}

// Each way the model can be missing, as the card words it in the hint's
// place; with the model back the hint returns and the reason goes.
TEST_F(QuickSearchViewTests, WithoutTheModelTheCardSaysWhyInTheHintsPlace)
{
    auto& card = showCard();
    struct Case {
        SummaryEngine::Availability availability;
        const char* words;
    };
    const Case cases[] = {
        { SummaryEngine::Availability::notEligible, "Deep Search needs a language model running on this computer." },
        { SummaryEngine::Availability::turnedOff, "Turn on the local language model in Settings to use Deep Search." },
        { SummaryEngine::Availability::notReady, "The local language model is still getting ready. Try again shortly." },
        { SummaryEngine::Availability::unavailable, "Deep Search isn't available right now." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // Deep Search stays unavailable through the whole loop; only the reason changes. The
        // sentence passes from the engine through the model to the card unaltered.
        unavailableReason = SummaryEngine::unavailableReason(c.availability);
        model->prepareForShow();
        EXPECT_FALSE(card.showsHint());
        ASSERT_TRUE(card.showsUnavailableReason());
        ASSERT_TRUE(runMainLoopUntil([&] { return card.unavailableReason().get_mapped(); }));
        EXPECT_EQ(card.unavailableReason().get_text(), c.words);
        // The whole sentence is on the card, not cut short.
        ASSERT_TRUE(runMainLoopUntil([&] { return card.unavailableReason().get_width() > 0; }));
        // Whether the text is cut short is known only once the label has a width, hence the wait
        // before it.
        EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(card.unavailableReason().gobj())));
    }
    // Measured on the last sentence of the table. In a card 680 wide the limit is 226, as the
    // division drops the remainder.
    EXPECT_LE(card.unavailableReason().get_width(), card.get_width() / 3) << "the field keeps most of the row";

    deepSearchAvailable = true;
    unavailableReason.reset();
    model->prepareForShow();
    EXPECT_TRUE(card.showsHint());
    EXPECT_FALSE(card.showsUnavailableReason());
}

TEST_F(QuickSearchViewTests, AnAnswerTakesTheResultsPlaceWithItsTrackAndBackReturnsToThePage)
{
    auto page = makePage();
    deepSearchAvailable = true;
    model->prepareForShow();
    auto& card = showCard();
    card.setResultsPage(page.get());
    search("glacier retreat");
    // The page has finished loading, so a track that moves later in this test can only be moved by
    // the Deep Search.
    card.setLoadState(LoadState::loaded());
    ASSERT_EQ(card.shown(), QuickSearchBody::results);
    int shownChanges = 0;
    card.shownChanged.connect([&] { ++shownChanges; });

    model->startDeepSearch();
    EXPECT_EQ(card.shown(), QuickSearchBody::answer);
    // The signal tells of collapsing and expanding only. Going from results to an answer and back
    // keeps the count at 0, while the body itself changes.
    EXPECT_EQ(shownChanges, 0) << "the card stays expanded; only the content area changes";
    EXPECT_TRUE(card.showsAnswer());
    EXPECT_FALSE(gtk_widget_get_parent(page.gobj())) << "the page is let go of, not destroyed";
    EXPECT_EQ(card.answerView().queryLabel().get_text(), "glacier retreat");
    EXPECT_EQ(card.answerView().phaseLabel().get_text(), "Searching the web\u2026");
    EXPECT_TRUE(card.track().isLoading());

    // Read, then written: with no model to write it, the answer fails with
    // its sources, the track stops, and a source opens through the card.
    ASSERT_TRUE(results.pending);
    // The three addresses are the sources. Their pages arrive from idle callbacks, so the main
    // loop must turn before the Deep Search can finish.
    results.answer({ { "https://a.example/ice", "https://b.example/ice", "https://c.example/ice" }, std::nullopt, false });
    ASSERT_TRUE(runMainLoopUntil([&] { return !model->deepSearch.get()->isRunning(); }));
    EXPECT_EQ(model->deepSearch.get()->phase().kind, Kind::failed);
    EXPECT_FALSE(card.track().isLoading());
    auto rows = card.answerView().sourceRows();
    ASSERT_EQ(rows.size(), 3u);
    g_signal_emit_by_name(rows[1]->button().gobj(), "clicked");
    // The second row opens the second address, so rows keep the order of the results.
    EXPECT_EQ(opened, (std::vector<std::string> { "https://b.example/ice" }));

    g_signal_emit_by_name(card.answerView().backPill().gobj(), "clicked");
    // The pill only reports the wish. The card still shows the answer until the model goes back,
    // which the test does itself in the controller's stead.
    EXPECT_EQ(backs, 1);
    model->backToResults();
    EXPECT_EQ(card.shown(), QuickSearchBody::results);
    EXPECT_EQ(shownChanges, 0);
    EXPECT_FALSE(card.showsAnswer());
    // The page returns without being handed over again: the card remembered it while the answer
    // had its place.
    EXPECT_EQ(gtk_widget_get_parent(page.gobj()), GTK_WIDGET(card.resultsHost().gobj()));

    // Browsing data cleared under an answer: the card collapses.
    model->edit("glacier", false);
    model->startDeepSearch();
    EXPECT_EQ(card.shown(), QuickSearchBody::answer);
    model->reset();
    EXPECT_EQ(card.shown(), QuickSearchBody::empty);
    // What the card shows and what its answer view holds part ways here: the body is already
    // empty, but the view keeps its last content.
    EXPECT_EQ(card.answerView().answer().query, "glacier") << "the last answer stays drawn as the card fades";
}

} // namespace
} // namespace tavro::testing
