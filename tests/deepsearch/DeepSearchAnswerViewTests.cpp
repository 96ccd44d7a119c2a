/*
 * Drives the Deep Search answer view and checks what a user would see and could click. The wording
 * tests call static functions and need no display. The fixture's tests put the view in a real
 * window: some let it follow a model that reads pages from a local server and gets its answer from
 * a fake model server, others hand it a finished state through setAnswer. The view reports back
 * through two callbacks, which the fixture records as a count of back presses and a list of opened
 * addresses.
 */
#include "quicksearch/DeepSearchAnswerView.h"

#include "deepsearch/OffscreenPageReader.h"
#include "design/HoverRow.h"
#include "design/IconCatalogue.h"

#include "DeepSearchPages.h"
#include "FakeModelServer.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/RenderedWindow.h"
#include "support/TestServer.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tavro;
using Kind = DeepSearchModel::Phase::Kind;

namespace {

// A limit on the wait and not a delay. It covers a whole search, with pages loaded off-screen and
// an answer streamed over HTTP.
constexpr auto longestWait = std::chrono::seconds(60);

// Reads the text colour after all style rules are applied, so it must be called once pending style
// changes have settled. The cast is there because the C call takes a non-const widget.
GdkRGBA colorOf(const Gtk::Widget& widget)
{
    GdkRGBA color {};
    // The style context calls are deprecated in newer GTK 4, so the warnings are silenced for this
    // one statement. The two macros must stay paired.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(const_cast<GtkWidget*>(widget.gobj())), &color);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return color;
}

TEST(DeepSearchAnswerViewWordsTest, EachPhaseHasItsLineAndTheFooterCountsItsSources)
{
    struct Case {
        DeepSearchModel::Phase phase;
        // Tells the two writing rows apart: the longer line shows until the first text arrives,
        // the shorter one after that.
        bool hasText;
        std::optional<std::string> line;
    } cases[] = {
        { { Kind::searching }, false, "Searching the web…" },
        { { Kind::reading, 0 }, false, "Reading the top results…" },
        { { Kind::reading, 1 }, false, "Read 1 of 3 pages…" },
        { { Kind::reading, 2 }, false, "Read 2 of 3 pages…" },
        { { Kind::writing }, false, "Writing your answer…" },
        { { Kind::writing }, true, "Writing…" },
        { { Kind::failed, 0, "No search results came back for this." }, true, "No search results came back for this." },
        { { Kind::done }, true, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeepSearchAnswerView::phaseLine(c.phase, c.hasText), c.line) << c.line.value_or("done");
    // Zero takes the plural like three does, and one alone takes the singular.
    EXPECT_EQ(DeepSearchAnswerView::footerText(0), "Written on this computer from 0 sources");
    EXPECT_EQ(DeepSearchAnswerView::footerText(1), "Written on this computer from 1 source");
    EXPECT_EQ(DeepSearchAnswerView::footerText(3), "Written on this computer from 3 sources");
}

// One Deep Search on pages served here, read off-screen, answered by a
// model server of the test's own, shown in the view in a window.
class DeepSearchAnswerViewTest : public ::testing::Test {
protected:
    // GTK must be up before libadwaita and any widget, so the order of the first steps matters.
    // Without a display the test is skipped here, before the window and the view exist.
    void SetUp() override
    {
        if (!tavro::testing::initialiseGtkOnce())
            GTEST_SKIP() << "No display for widgets";
        adw_init();
        ASSERT_EQ(tavro::testing::loadStyleSheets({ "css/design.css", "css/deepsearch.css" }), "");
        ASSERT_TRUE(server.isListening());
        // Each path serves a page that names itself after the path, so a source can be traced back
        // to the address it came from.
        for (const char* site : { "Alpha", "Gamma", "Delta" })
            server.route(std::string("/") + site, TestServer::Response { .body = tavro::testing::glacierPage(site) });
        modelServer.setAddress(fake.address());
        window = std::make_unique<Gtk::Window>();
        viewHolder = std::make_unique<DeepSearchAnswerView>(
            nullptr, [this] { ++backs; }, [this](const std::string& url) { opened.push_back(url); });
        window->set_default_size(560, 500);
        window->set_child(*viewHolder);
        window->present();
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when no window was made.
        if (window)
            window->close();
    }

    std::vector<std::string> addresses()
    {
        // The order is the rank order: index 0 is Alpha, 1 is Gamma and 2 is Delta, which the
        // click checks rely on.
        return { server.url("/Alpha"), server.url("/Gamma"), server.url("/Delta") };
    }

    // Runs the search, noting every phase line the view showed on the way.
    void runAndWatch(DeepSearchModel& model)
    {
        // The view is attached before the recorder below connects, so that it has had its turn at
        // a change by the time the recorder reads its label.
        view().follow(&model);
        // Noting the line before the run catches the search phase and also means lines.back() has
        // something to return in the handler.
        lines.push_back(view().phaseLabel().get_text());
        model.changed.connect([&] {
            std::string line = view().showsPhaseLine() ? std::string(view().phaseLabel().get_text()) : "(none)";
            // The model also reports changes that leave the phase line as it was, such as more
            // answer text, so equal neighbours are kept once.
            if (lines.back() != line)
                lines.push_back(line);
        });
        model.run();
        // A failed assertion here leaves this helper but not the test that called it, so callers
        // check the phase themselves before going on.
        ASSERT_TRUE(runMainLoopUntil([&] { return !model.isRunning(); }, longestWait));
    }

    TestServer server;
    tavro::testing::FakeModelServer fake;
    LocalModelServer modelServer;
    OffscreenPageReader reader { std::chrono::minutes(10) };
    int backs = 0;
    std::vector<std::string> opened;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<DeepSearchAnswerView> viewHolder;
    DeepSearchAnswerView& view() { return *viewHolder; }
    std::vector<std::string> lines;
};

TEST_F(DeepSearchAnswerViewTest, ThePhasesThenTheStreamedAnswerItsSourcesAndTheFooter)
{
    // The link is split between two pieces, with its address in the second. It comes out whole
    // only if the markup is made from the joined text and not piece by piece.
    fake.replies = { { .deltas = { "The glacier **retreated** by ", "five kilometres (Alpha).\n", "See [the survey](",
                           "https://survey.example/ice) for `2024`." } } };
    tavro::testing::FixedResults results(addresses());
    // The function returning nullopt says that nothing stops the model from being used.
    DeepSearchModel model("how far did the glacier retreat in the northern valley", results, reader, modelServer,
        [] { return std::nullopt; }, "Brave");
    runAndWatch(model);
    ASSERT_EQ(model.phase().kind, Kind::done) << model.phase().message;

    std::vector<std::string> expected { "Searching the web…", "Reading the top results…", "Read 1 of 3 pages…",
        "Read 2 of 3 pages…", "Read 3 of 3 pages…", "Writing your answer…", "Writing…", "(none)" };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(view().queryLabel().get_text(), "how far did the glacier retreat in the northern valley");
    EXPECT_TRUE(view().queryLabel().get_wrap());

    // The answer, styled, with its link.
    ASSERT_TRUE(view().showsAnswer());
    // get_text gives the words without markup, while get_label below gives the markup itself. Both
    // are needed to see that the styling is applied and that no asterisks or backquotes are left
    // showing.
    EXPECT_EQ(std::string(view().answerLabel().get_text()),
        "The glacier retreated by five kilometres (Alpha).\nSee the survey for 2024.");
    std::string markup = view().answerLabel().get_label();
    EXPECT_NE(markup.find("<b>retreated</b>"), std::string::npos) << markup;
    EXPECT_NE(markup.find("<a href=\"https://survey.example/ice\">the survey</a>"), std::string::npos) << markup;

    // The sources, in rank order, each opening its page.
    ASSERT_TRUE(view().showsSources());
    auto rows = view().sourceRows();
    ASSERT_EQ(rows.size(), 3u);
    g_signal_emit_by_name(rows[1]->button().gobj(), "clicked");
    EXPECT_EQ(opened, (std::vector<std::string> { server.url("/Gamma") }));
    EXPECT_TRUE(view().showsFooter());
    EXPECT_EQ(view().footerLabel().get_text(), "Written on this computer from 3 sources");

    g_signal_emit_by_name(view().backPill().gobj(), "clicked");
    EXPECT_EQ(backs, 1);
}

TEST_F(DeepSearchAnswerViewTest, AFailureShowsItsMessageKeepsTheSourcesAndHasNoFooter)
{
    // The pages are read before this error arrives, which is why three sources are still there to
    // open.
    fake.replies = { { .status = 500, .errorBody = "{}" } };
    tavro::testing::FixedResults results(addresses());
    DeepSearchModel model("glacier retreat", results, reader, modelServer, [] { return std::nullopt; }, "Brave");
    runAndWatch(model);
    ASSERT_EQ(model.phase().kind, Kind::failed);
    EXPECT_TRUE(view().showsPhaseLine());
    EXPECT_EQ(view().phaseLabel().get_text(), "The answer couldn't be written. You can still open the sources below.");
    EXPECT_EQ(std::string(view().phaseIcon().get_icon_name()), iconNameForSymbol("exclamationmark.circle"));
    EXPECT_FALSE(view().showsFooter());
    EXPECT_FALSE(view().showsAnswer());
    ASSERT_EQ(view().sourceRows().size(), 3u);
    g_signal_emit_by_name(view().sourceRows()[0]->button().gobj(), "clicked");
    EXPECT_EQ(opened, (std::vector<std::string> { server.url("/Alpha") }));
}

TEST_F(DeepSearchAnswerViewTest, WhenNoPageCanBeReadOnlyTheMessageShows)
{
    UnheardPort unheard;
    std::string refused = unheard.url("/page");
    // The query string makes the second address differ from the first, so the two count as
    // separate results. Neither page is read, so no "Read 1 of 3" line appears.
    tavro::testing::FixedResults results({ refused, refused + "?2" });
    DeepSearchModel model("glacier retreat", results, reader, modelServer, [] { return std::nullopt; }, "Brave");
    runAndWatch(model);
    EXPECT_EQ(lines, (std::vector<std::string> { "Searching the web…", "Reading the top results…",
                         "Tavro couldn't read any of the top results." }));
    EXPECT_FALSE(view().showsSources());
    EXPECT_FALSE(view().showsAnswer());
    EXPECT_FALSE(view().showsFooter());
    EXPECT_TRUE(fake.chatRequests.empty());
}

TEST_F(DeepSearchAnswerViewTest, OnlyWebLinksInTheAnswerOpenAndOnlyInATab)
{
    QuickSearchAnswer answer { "q", { Kind::done }, "A [link](https://example.org/a) here.", {} };
    view().setAnswer(answer);
    for (const char* uri : { "https://example.org/a", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@example.org" }) {
        // Reset for each address, since the signal writes its handler's answer here. TRUE stops
        // GTK's own handler, which would open the address in an outside program, so refused
        // addresses must return it too.
        gboolean handled = FALSE;
        g_signal_emit_by_name(const_cast<GtkLabel*>(view().answerLabel().gobj()), "activate-link", uri, &handled);
        EXPECT_TRUE(handled) << uri; // never handed to another program
    }
    EXPECT_EQ(opened, (std::vector<std::string> { "https://example.org/a" }));
}

TEST_F(DeepSearchAnswerViewTest, TheWordsStayLightOnTheDarkCardInEitherDesktopStyle)
{
    view().setAnswer({ "q", { Kind::writing }, "Some answer.", {} });
    auto* manager = adw_style_manager_get_default();
    for (auto scheme : { ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK }) {
        adw_style_manager_set_color_scheme(manager, scheme);
        // The new scheme reaches the widgets through the main loop, so colours read before this
        // could belong to the old one.
        ASSERT_TRUE(tavro::testing::settleWindows());
        for (const Gtk::Label* label : { &view().answerLabel(), &view().queryLabel() }) {
            GdkRGBA color = colorOf(*label);
            EXPECT_NEAR(color.red, 1.0, 0.01) << scheme;
            EXPECT_NEAR(color.alpha, 0.92, 0.01) << scheme;
        }
        GdkRGBA phase = colorOf(view().phaseLabel());
        EXPECT_NEAR(phase.green, 1.0, 0.01) << scheme;
        // The range 0.73 to 0.87 takes in both the usual 0.80 and the high contrast value.
        EXPECT_NEAR(phase.alpha, 0.80, 0.07) << scheme; // 0.86 under high contrast
    }
    // The style manager is shared by the whole process, so a forced scheme would carry over into
    // later tests.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}

TEST_F(DeepSearchAnswerViewTest, ThePillIsClearAtRestAndLightensUnderThePointerAndWhilePressed)
{
    // With animations off a state's colour is there at once, and the pixel is not taken halfway
    // through a fade.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    GtkCssProvider* black = gtk_css_provider_new();
    // Over pure black a white layer's opacity can be read straight from a colour channel: white at
    // 0.12 gives about 0.12. User priority puts this above the application's own sheets.
    gtk_css_provider_load_from_data(black, "window.pill-test, window.pill-test .deepsearch-answer { background: black; }", -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(black), GTK_STYLE_PROVIDER_PRIORITY_USER);
    window->add_css_class("pill-test");
    Gtk::Button& pill = view().backPill();
    struct Case {
        GtkStateFlags state;
        double white;
    } cases[] = { { GTK_STATE_FLAG_NORMAL, 0 }, { GTK_STATE_FLAG_PRELIGHT, 0.12 }, { GTK_STATE_FLAG_ACTIVE, 0.16 } };
    for (const auto& c : cases) {
        // Setting flags below adds to those already there, so the last row's state has to be taken
        // off first.
        gtk_widget_unset_state_flags(GTK_WIDGET(pill.gobj()), GtkStateFlags(GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_ACTIVE));
        gtk_widget_set_state_flags(GTK_WIDGET(pill.gobj()), c.state, false);
        ASSERT_TRUE(tavro::testing::settleWindows());
        auto rendered = tavro::testing::renderWindow(*window);
        ASSERT_TRUE(rendered);
        // Inside the capsule, above the words.
        auto color = rendered->at(pill, pill.get_width() / 2.0, 2);
        ASSERT_TRUE(color);
        // The tolerance is half the gap between the two lit states, so 0.12 accepts up to 0.14 and
        // 0.16 starts there.
        EXPECT_NEAR(color->green, c.white, 0.02) << c.white;
    }
    // The display holds its own reference to the provider, so it is removed there before the test
    // gives up its own.
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(black));
    g_object_unref(black);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}

} // namespace
