// Deep Search from the Quick Search card through its controller, against the
// real engine: a fake search engine's results page and the pages it lists
// served on 127.0.0.1, read off-screen, and answered by a language model
// server of the test's own. Here with the tests that have the display to
// themselves: the card's panel hides when it loses the keyboard, which
// another test's window would take.
#include "../quicksearch/QuickSearchWidgetTesting.h"

#include "../deepsearch/DeepSearchPages.h"
#include "../deepsearch/FakeModelServer.h"
#include "../window/WindowFixture.h"

#include "design/HoverRow.h"
#include "quicksearch/DeepSearchMaker.h"
#include "quicksearch/QuickSearchController.h"
#include "quicksearch/QuickSearchStage.h"
#include "quicksearch/QuickSearchView.h"
#include "store/QuickSearchPreferences.h"
#include "support/MainLoop.h"
#include "support/TestServer.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

namespace tavro::testing {
namespace {

using Kind = DeepSearchModel::Phase::Kind;

// Each address becomes a link around a heading, in a block of its own inside the search element,
// in the order given. Addresses go into the markup unescaped, so they must hold no quotes or angle
// brackets. An empty list still gives a whole page, with an empty search element.
std::string resultsPage(const std::vector<std::string>& addresses)
{
    std::string body;
    for (const auto& address : addresses)
        body += "<div class=\"g\"><a href=\"" + address + "\"><h3>Result</h3></a></div>";
    return "<!DOCTYPE html><html><head><title>results</title></head><body><div id=\"search\">" + body
        + "</div></body></html>";
}

class QuickSearchDeepSearchTest : public WindowFixture {
protected:
    // Builds from the outside in: the servers and their routes, then the model server, then the
    // maker, the card's model and the controller that share it. The maker needs the controller's
    // web view in turn, so that link is made last.
    void SetUp() override
    {
        // A skip ends SetUp here, but TearDown still runs, with controller null.
        if (!prepareQuickSearchWidgets())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(engine.isListening());
        ASSERT_TRUE(web.isListening());
        // These three pages are what the tests count: they give the "of 3 pages" lines, the three
        // source rows and the footer's "3 sources".
        for (const char* site : { "Alpha", "Gamma", "Delta" })
            web.route(std::string("/") + site, TestServer::Response { .body = glacierPage(site) });
        engine.route("/search",
            TestServer::Response { .body = resultsPage({ web.url("/Alpha"), web.url("/Gamma"), web.url("/Delta") }) });
        // The override is static and not part of the fixture, so it would reach later tests if
        // TearDown did not clear it.
        SearchEngine::setResultsAddressForTesting(engine.url("/search") + "?q=%@");

        modelServer->setAddress(fake.address());
        // Availability arrives through the main loop. The card offers Deep Search only when the
        // maker says it is available, and the first test checks the hint right after show, so the
        // wait belongs here.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return modelServer->availability() == SummaryEngine::Availability::available; }));

        maker = std::make_shared<DeepSearchMaker>(DeepSearchMaker::Collaborators {
            .engine = [] { return SearchEngine(SearchEngine::google); },
            .modelServer = modelServer,
            .htmlResultsPage = engine.url("/html/"),
            // Generous on a busy machine: the results page and every page
            // are there, however long they take.
            .readTimeout = std::chrono::seconds(60),
            .resultsWait = std::chrono::seconds(60),
        });
        QuickSearchModel::Collaborators card;
        card.engine = [] { return SearchEngine(SearchEngine::google); };
        card.now = [] { return std::chrono::system_clock::now(); };
        // The capture copies the shared pointer instead of reaching through the fixture, so the
        // maker lives as long as the model that may call it.
        card.deepSearchAvailable = [maker = maker] { return maker->isAvailable(); };
        card.makeDeepSearch = [maker = maker](const std::string& query) { return maker->make(query); };
        model = std::make_shared<QuickSearchModel>(std::move(card));

        QuickSearchController::Collaborators parts;
        parts.model = model;
        parts.registry = registry;
        parts.preferences = std::make_shared<QuickSearchPreferences>(defaults);
        parts.engine = [] { return SearchEngine(SearchEngine::google); };
        // Each call makes a new ephemeral session, which keeps its data in memory. The constructor
        // hands over a reference, and adopt takes it without adding another.
        parts.dataStore = [] { return GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()); };
        parts.timer = scheduleOnMainLoop;
        parts.deepSearch = maker;
        controller = QuickSearchController::make(std::move(parts));
        // As the program wires it: the addresses come from the card's results page.
        maker->results = [this] { return &controller->ensureResultsWebView(); };
    }

    void TearDown() override
    {
        // The controller is null when SetUp was skipped or stopped at a failed assertion.
        if (controller) {
            controller->hide();
            controller->model().reset();
        }
        controller.reset();
        SearchEngine::setResultsAddressForTesting(std::nullopt);
    }

    // Needs the controller, and a panel whose child is the stage. It is looked up again on each
    // call.
    QuickSearchView& card() { return dynamic_cast<QuickSearchStage*>(controller->panel()->get_child())->card(); }

    // The search engine, and the rest of the web.
    TestServer engine;
    TestServer web;
    // Members are destroyed in reverse order, so the servers declared first outlive the model
    // server, the maker, the model and the controller that use them.
    FakeModelServer fake;
    std::shared_ptr<LocalModelServer> modelServer = std::make_shared<LocalModelServer>();
    std::shared_ptr<DeepSearchMaker> maker;
    std::shared_ptr<QuickSearchModel> model;
    std::shared_ptr<QuickSearchController> controller;
};

TEST_F(QuickSearchDeepSearchTest, CtrlReturnShowsThePhasesThenTheStreamedAnswerAndItsSourcesAndBackReturnsToTheResults)
{
    // The answer comes in two pieces with bold marks in the first. The label's text is later
    // compared without the asterisks, which shows that the pieces were joined and the marks
    // rendered.
    fake.replies = { { .deltas = { "The glacier **retreated** by ", "five kilometres (Alpha)." } } };
    controller->show();
    auto& field = card().field();
    ASSERT_TRUE(card().showsHint()) << "the model is there: Deep Search is offered";
    model->edit("glacier retreat", false);

    std::vector<std::string> lines;
    auto& answer = card().answerView();
    ASSERT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return, GDK_CONTROL_MASK));
    ASSERT_EQ(card().shown(), QuickSearchBody::answer);
    auto search = model->deepSearch.get();
    ASSERT_TRUE(search);
    // The key press has already set the first phase by now, before the handler below is connected,
    // so its line is taken by hand. Without this the list would lack "Searching the web" and the
    // handler's lines.back() would have nothing to read.
    lines.push_back(answer.phaseLabel().get_text());
    Connection watch = search->changed.connect([&] {
        std::string line = answer.showsPhaseLine() ? std::string(answer.phaseLabel().get_text()) : "(none)";
        // A line equal to the last one is dropped, so the list does not depend on how often the
        // search reports a change within one phase.
        if (lines.back() != line)
            lines.push_back(line);
    });
    // On a timeout the message names the last phase line that was seen.
    ASSERT_TRUE(runMainLoopUntil([&] { return !search->isRunning(); })) << lines.back();
    ASSERT_TRUE(controller->isShown.get()) << "the panel kept the keyboard";
    ASSERT_EQ(search->phase().kind, Kind::done) << search->phase().message;

    // The count lines name no page, so they come out the same whichever page is read first. The
    // closing "(none)" records that the phase line is hidden once the answer is done.
    EXPECT_EQ(lines, (std::vector<std::string> { "Searching the web\u2026", "Reading the top results\u2026",
                         "Read 1 of 3 pages\u2026", "Read 2 of 3 pages\u2026", "Read 3 of 3 pages\u2026",
                         "Writing your answer\u2026", "Writing\u2026", "(none)" }));
    EXPECT_EQ(std::string(answer.answerLabel().get_text()), "The glacier retreated by five kilometres (Alpha).");
    EXPECT_FALSE(card().track().isLoading());
    auto rows = answer.sourceRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(answer.footerLabel().get_text(), "Written on this computer from 3 sources");
    EXPECT_EQ(fake.chatRequests.size(), 1u);

    // The back pill returns to the engine's results for the same words.
    g_signal_emit_by_name(answer.backPill().gobj(), "clicked");
    EXPECT_EQ(card().shown(), QuickSearchBody::results);
    EXPECT_EQ(model->content.get(), QuickSearchModel::Content::results("glacier retreat",
                                      *searchURL("glacier retreat", SearchEngine::google)));
    EXPECT_FALSE(model->deepSearch.get());
}

TEST_F(QuickSearchDeepSearchTest, AHideWhileTheAnswerStreamsStopsItAndEscapeStepsBackFromAnAnswer)
{
    // Held open after its first piece, the answer cannot finish by itself, so the hide below
    // surely meets a running search.
    fake.replies = { { .deltas = { "The glacier " }, .holdOpen = true } };
    controller->show();
    model->edit("glacier retreat", false);
    controller->actions().deepSearch();
    auto search = model->deepSearch.get();
    ASSERT_TRUE(search);
    ASSERT_TRUE(runMainLoopUntil([&] { return !search->answer().empty(); }));
    EXPECT_TRUE(card().track().isLoading());

    // Hidden while writing: the request stops, and the next show has the
    // results for the same words.
    controller->hide();
    // A sender may notice a closed connection only when it writes, so each check streams another
    // piece until the server counts the answer as closed.
    ASSERT_TRUE(runMainLoopUntil([&] {
        fake.streamMore("retreated. ");
        return fake.closedAnswers == 1;
    })) << "the request is stopped";
    EXPECT_FALSE(model->deepSearch.get());
    controller->show();
    EXPECT_EQ(card().shown(), QuickSearchBody::results);

    // A finished answer: Escape goes back to the results, then hides.
    fake.replies = { { .deltas = { "Five kilometres." } } };
    controller->actions().deepSearch();
    // The hide dropped the first search, so the new one has to be fetched before it is waited on.
    search = model->deepSearch.get();
    ASSERT_TRUE(search);
    ASSERT_TRUE(runMainLoopUntil([&] { return !search->isRunning(); }));
    ASSERT_EQ(search->phase().kind, Kind::done) << search->phase().message;
    controller->hide();
    controller->show();
    // The earlier hide met an unfinished answer and dropped it; this one meets a finished answer,
    // which stays.
    EXPECT_EQ(card().shown(), QuickSearchBody::answer) << "a finished answer outlives a hide";
    controller->escape();
    EXPECT_EQ(card().shown(), QuickSearchBody::results);
    EXPECT_TRUE(controller->isShown.get());
    controller->escape();
    EXPECT_FALSE(controller->isShown.get());
}

} // namespace
} // namespace tavro::testing
