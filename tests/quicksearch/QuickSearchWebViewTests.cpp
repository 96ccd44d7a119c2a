// The results web view against the real engine: a fake search engine's
// results pages served on 127.0.0.1 (set as every engine's results address),
// and a second server that stands for the rest of the web.
#include "deepsearch/VisiblePageResultsProvider.h"
#include "engine/WebViewConfiguration.h"
#include "platform/Connection.h"
#include "platform/Paths.h"
#include "quicksearch/QuickSearchWebView.h"
#include "store/TypedText.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <list>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Where one script run leaves its answer, shared by the waiting test and the engine's callback. A
// script that fails sets done but leaves value empty, which tells it from a script that returned
// an empty string.
struct ScriptOutcome {
    bool done = false;
    std::optional<std::string> value;
};

// Takes over data, a heap-made shared_ptr, and deletes it at the end. Because the pointer is
// shared, a callback that comes after run() has stopped waiting still writes to a live
// ScriptOutcome.
void scriptFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* outcome = static_cast<std::shared_ptr<ScriptOutcome>*>(data);
    GError* error = nullptr;
    // A null value means that the script threw or could not run. The error is then freed without
    // being reported, so the caller sees only the missing value.
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        char* text = jsc_value_to_string(value);
        (*outcome)->value = text ? text : "";
        g_free(text);
        g_object_unref(value);
    }
    g_clear_error(&error);
    (*outcome)->done = true;
    delete outcome;
}

std::string page(const std::string& body)
{
    return "<!DOCTYPE html><html><head><title>results</title></head><body>" + body + "</body></html>";
}

// One organic result in the engine's markup; without an address, an anchor
// with no link at all.
std::string result(const std::string& href, const std::string& id = "")
{
    // Each attribute is left out whole when its argument is empty. The id is what click() finds
    // the anchor by, and href goes in as it is, without HTML escaping.
    return "<div class=\"g\"><a" + (id.empty() ? "" : " id=\"" + id + "\"") + (href.empty() ? "" : " href=\"" + href + "\"")
        + "><h3>Result</h3></a></div>";
}

// The downloads the engine started in the test's session, and how each
// ended: a refused one fails (cancelled) before anything is written.
struct Downloads {
    int started = 0;
    int failed = 0;
    int ended = 0;

    // Both handlers get the same raw pointer, so the Downloads object must outlive every download
    // it was told of.
    static void onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self)
    {
        ++static_cast<Downloads*>(self)->started;
        g_signal_connect(download, "failed", G_CALLBACK(onFailed), self);
        g_signal_connect(download, "finished", G_CALLBACK(onFinished), self);
    }
    static void onFailed(WebKitDownload*, GError*, gpointer self) { ++static_cast<Downloads*>(self)->failed; }
    // WebKit emits "finished" after "failed" as well, so one refused download adds to both counts.
    // That makes ended the count to wait for and failed the one that tells how it went.
    static void onFinished(WebKitDownload*, gpointer self) { ++static_cast<Downloads*>(self)->ended; }
};

// Each test sets its routes first, then calls make() for the view and loads a page on server. The
// links the view hands out instead of following are gathered in opened, while the request log of
// elsewhere shows whether the view went there itself. Work in the engine is asynchronous, so tests
// wait on the main loop for a state, or use run() as a round trip to the page before checking that
// nothing happened.
class QuickSearchWebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once and the test body is not run, but TearDown still is. It must
        // therefore cope with a view that was never made and an empty engineViews.
        if (!initialiseGtkOnce())
            GTEST_SKIP() << "No display for web views";
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(elsewhere.isListening());
        // The words searched for take the place of %@, so searchFor("tea") leads to /search?q=tea
        // on this server. The setting is shared by the whole process, which is why TearDown takes
        // it back.
        SearchEngine::setResultsAddressForTesting(server.url("/search") + "?q=%@");
        // An ephemeral session keeps its data in memory, so cookies or cached pages from one test
        // cannot change the next.
        session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        downloads = std::make_unique<Downloads>();
        // Listening on the session and not on a web view also counts downloads begun by a view
        // that replaced the first.
        downloadSignal = SignalHandler(session.get(),
            g_signal_connect(session.get(), "download-started", G_CALLBACK(Downloads::onStarted), downloads.get()));
        elsewhere.route("/", TestServer::Response { .body = page("elsewhere") });
        elsewhere.route("/frame", TestServer::Response { .body = page("a frame") });
    }

    void TearDown() override
    {
        // The view goes first because it holds the engine view. The last references may be dropped
        // only in later turns of the main loop, so the weak pointers are waited for and not read
        // at once.
        view.reset();
        bool allFreed = runMainLoopUntil([&] {
            return std::all_of(engineViews.begin(), engineViews.end(), [](gpointer view) { return view == nullptr; });
        });
        EXPECT_TRUE(allFreed) << "A web view outlived its test";
        // A view that is still alive keeps the address of its slot and would write null there
        // after the list is gone. The loop goes by reference because the address given here must
        // be the one that was registered.
        for (auto& slot : engineViews) {
            if (slot)
                g_object_remove_weak_pointer(G_OBJECT(slot), &slot);
        }
        downloadSignal.disconnect();
        SearchEngine::setResultsAddressForTesting(std::nullopt);
    }

    void make()
    {
        // The engine is passed as a function, so a test that assigns engine changes what the view
        // reads next without telling it.
        view = std::make_unique<QuickSearchWebView>([this] { return engine; },
            [this](const Url& url) { opened.push_back(url.string()); }, session);
        // The first web view exists before anything can be connected to webViewChanged, so it is
        // watched by hand. The signal covers those that replace it.
        watch();
        webViewChange = view->webViewChanged.connect([this] { watch(); });
    }

    // Teardown checks that every engine view the results view made is freed.
    void watch()
    {
        // The slot's address is registered with GObject and must not move when another view is
        // added. A std::list keeps its elements in place, where a growing vector would move them.
        gpointer& slot = engineViews.emplace_back(view->webView()->engineView());
        g_object_add_weak_pointer(G_OBJECT(slot), &slot);
    }

    Url searchFor(const char* words) { return *searchURL(words, engine); }

    bool loadAndWait(const Url& url)
    {
        view->load(url);
        return waitForLoaded(url);
    }

    bool waitForLoaded(const Url& url)
    {
        // The address is compared as well because, just after a new load is asked for, the earlier
        // page may still count as loaded. A load that ends in failure can also finish the wait, so
        // the last comparison turns that into false.
        return runMainLoopUntil([&] {
            auto shown = view->webView()->url();
            return view->loadState().kind != QuickSearchWebView::LoadState::Kind::loading && shown && *shown == url
                && !view->webView()->isLoading();
        }) && view->loadState() == QuickSearchWebView::LoadState::loaded();
    }

    // Runs a script (the body of an async function) in the page's own world
    // and gives its result; everything the page did before has reached us
    // by the time it answers.
    std::optional<std::string> run(const std::string& body)
    {
        auto outcome = std::make_shared<ScriptOutcome>();
        // The length of -1 means that the text ends at its null character, and the null world name
        // picks the page's own world. The body is an async function's, so it needs a return to
        // give a value and may use await.
        webkit_web_view_call_async_javascript_function(view->webView()->engineView(), body.c_str(), -1, nullptr, nullptr,
            nullptr, nullptr, scriptFinished, new std::shared_ptr<ScriptOutcome>(outcome));
        // The result of the wait is not looked at: a script that did not answer in time and one
        // that failed both give no value.
        runMainLoopUntil([&] { return outcome->done; });
        return outcome->value;
    }

    // An id that is not on the page makes the script throw, which run() drops. The mistake then
    // shows only in the test's next wait.
    void click(const std::string& id) { run("document.getElementById('" + id + "').click(); return 1;"); }

    std::string shownURL() const
    {
        auto url = view->webView()->url();
        return url ? url->string() : "none";
    }

    TestServer server; // the search engine
    TestServer elsewhere; // any other site
    SearchEngine engine = SearchEngine::google;
    GRef<WebKitNetworkSession> session;
    std::unique_ptr<Downloads> downloads; // outlives the session's downloads: never freed before them
    SignalHandler downloadSignal;
    std::vector<std::string> opened;
    std::unique_ptr<QuickSearchWebView> view;
    Connection webViewChange;
    std::list<gpointer> engineViews;
};

} // namespace

TEST_F(QuickSearchWebViewTest, ReportsTheOrganicLinksAndOpensAClickedResultOnceInATab)
{
    // The ad stands in its own block outside the search block, and the first result has no
    // address. Neither may take a place in the report, so "first" must come out as link 0 and
    // "wrapped" as link 1.
    std::string results = "<div id=\"tads\">" + result(elsewhere.url("/ad")) + "</div><div id=\"search\">"
        + result("") + result(elsewhere.url("/"), "first")
        + result("/url?q=" + elsewhere.url("/unwrapped") + "&sa=U", "wrapped");
    // With "first" and "wrapped" these make 14 organic links that have an address, four more than
    // the ten the report may hold.
    for (int i = 0; i < 12; ++i)
        results += result(elsewhere.url("/more" + std::to_string(i)));
    server.route("/search", TestServer::Response { .body = page(results + "</div>") });
    make();
    int linkReports = 0;
    // Connected before the load so that the first report is counted too.
    Connection reports = view->resultLinksChanged.connect([&] { ++linkReports; });

    Url search = searchFor("tea pot");
    ASSERT_TRUE(loadAndWait(search));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultLinks().has_value(); }));
    EXPECT_EQ(view->resultLinks()->page, search);
    ASSERT_EQ(view->resultLinks()->links.size(), 10u) << "the ad and the empty link are left out; ten at most";
    EXPECT_EQ(view->resultLinks()->links[0].string(), elsewhere.url("/"));
    // The report gives the engine's redirect address as the page has it, made absolute. It is only
    // when the link is clicked that the destination inside q is taken out, as the check of opened
    // shows.
    EXPECT_EQ(view->resultLinks()->links[1].string(), server.url("/url") + "?q=" + elsewhere.url("/unwrapped") + "&sa=U");
    EXPECT_EQ(view->loadingURL(), search);
    // The chain stops at the first part that is missing, so the answer is "undefined" and not an
    // exception, whichever part the page lacks.
    EXPECT_EQ(run("return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavroResultLinks);"),
        "undefined") << "the page's own scripts cannot reach the handler";

    click("first");
    click("wrapped");
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string> { elsewhere.url("/"), elsewhere.url("/unwrapped") }));
    // A round trip to the page gives a navigation that the clicks might have begun time to show
    // before the address is read.
    run("return 1;");
    EXPECT_EQ(shownURL(), search.string()) << "the card stays on the results";
    EXPECT_EQ(view->loadingURL(), search);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the results view itself never went there";
    EXPECT_EQ(linkReports, 1);
}

TEST_F(QuickSearchWebViewTest, ResultsInsideAdsOnlyReportNoLinks)
{
    server.route("/search", TestServer::Response { .body = page("<div id=\"search\"><div data-text-ad=\"1\">"
                                                       + result(elsewhere.url("/ad")) + "</div></div>") });
    make();
    ASSERT_TRUE(loadAndWait(searchFor("tea")));
    // Waits for a report to arrive, even one without links. No value means nothing was reported
    // yet, while an empty list is the page's answer.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultLinks().has_value(); }));
    EXPECT_TRUE(view->resultLinks()->links.empty());
}

// The card's results view never downloads, opens windows, grants permissions
// or follows links that are not http or https.
TEST_F(QuickSearchWebViewTest, NeverDownloadsOpensWindowsGrantsPermissionsOrFollowsOtherSchemes)
{
    server.route("/search", TestServer::Response { .body = page(
        "<a id=\"report.pdf\" href=\"/report.pdf\">report</a>"
        "<a id=\"tea.zip\" href=\"/tea.zip\">archive</a>"
        "<a id=\"saved\" href=\"/page.html\" download>save</a>"
        "<a id=\"mail\" href=\"mailto:someone@tea.example\">mail</a>"
        "<a id=\"app\" href=\"zoommtg://meet.example/join\">meeting</a>"
        "<a id=\"blank\" target=\"_blank\" href=\"" + elsewhere.url("/") + "\">new window</a>"
        "<a id=\"blankApp\" target=\"_blank\" href=\"zoommtg://meet.example/join\">app in a new window</a>"
        "<a id=\"next\" target=\"_blank\" href=\"/search?q=tea&amp;start=10\">next</a>"
        "<a id=\"plain\" href=\"" + elsewhere.url("/") + "\">plain</a>") });
    // The two files differ in why they would be saved: the PDF's header asks for it, while the
    // archive is sent with no such header and has only its content type.
    server.route("/report.pdf", TestServer::Response { .contentType = "application/pdf", .body = "%PDF-1.4",
                                    .headers = { { "Content-Disposition", "attachment; filename=report.pdf" } } });
    server.route("/tea.zip", TestServer::Response { .contentType = "application/zip", .body = "PK" });
    server.route("/page.html", TestServer::Response { .body = page("saved") });
    make();
    Url search = searchFor("tea");
    ASSERT_TRUE(loadAndWait(search));

    // Responses to save: each is asked for, refused, and no download begins.
    for (const char* path : { "/report.pdf", "/tea.zip" }) {
        SCOPED_TRACE(path);
        // Adding 1 steps over the slash, so "/tea.zip" becomes "tea.zip", the id of its link.
        click(path + 1);
        // The logged request proves that the link was followed as far as its response, so the
        // refusal tested here is that of the response and not of the click.
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo(path).size() == 1 && !view->webView()->isLoading(); }));
        run("return 1;");
        EXPECT_EQ(downloads->started, 0);
        EXPECT_EQ(shownURL(), search.string());
        EXPECT_NE(view->loadState().kind, QuickSearchWebView::LoadState::Kind::failed) << "a refused response is no failure";
    }
    // A link the page marks for saving: the engine makes it a download by
    // itself, which is stopped before anything is written.
    click("saved");
    ASSERT_TRUE(runMainLoopUntil([&] { return downloads->started == 1 && downloads->ended == 1; }));
    EXPECT_EQ(downloads->failed, 1);
    std::error_code ignored;
    auto folder = downloadsDirectory();
    // A missing folder is as good as an empty one. The first test stops the expression there, so
    // is_empty is asked only of a folder that exists.
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder, ignored)) << "nothing was saved";

    // Another application's links, also in a new window, open nothing. A
    // click's decision is asked before the page answers the script that
    // clicked: once the plain link has opened, the others were decided.
    for (const char* id : { "mail", "app", "blankApp" })
        click(id);
    click("plain");
    ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }));
    run("return 1;");
    EXPECT_EQ(opened, (std::vector<std::string> { elsewhere.url("/") }));
    EXPECT_EQ(shownURL(), search.string());

    // A new window: elsewhere opens in a tab; another results page replaces
    // the results in place. No second web view is made.
    opened.clear();
    click("blank");
    ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::string> { elsewhere.url("/") }));
    click("next");
    // The page writes the separator as &amp;amp;, which the HTML parser turns back into a plain
    // ampersand, so this is the address the link really has.
    Url next = *Url::parse(server.url("/search") + "?q=tea&start=10");
    ASSERT_TRUE(waitForLoaded(next));
    EXPECT_EQ(view->loadingURL(), next);
    // watch() adds a slot for each replacement, so a single slot means webViewChanged was not
    // emitted during the test.
    EXPECT_EQ(engineViews.size(), 1u);

    // Permissions: the questions a page asks are answered no.
    EXPECT_EQ(run("return await Notification.requestPermission();"), "denied");
    EXPECT_TRUE(elsewhere.requests().empty()) << "the results view itself never went elsewhere";
}

TEST_F(QuickSearchWebViewTest, APageScriptCannotTakeTheViewAwayButFramesLoadFreely)
{
    server.route("/search", TestServer::Response { .body = page(
        "<iframe src=\"" + elsewhere.url("/frame") + "\"></iframe><a id=\"plain\" href=\"" + elsewhere.url("/") + "\">plain</a>") });
    make();
    Url search = searchFor("tea");
    ASSERT_TRUE(loadAndWait(search));
    ASSERT_TRUE(runMainLoopUntil([&] { return !elsewhere.requestsTo("/frame").empty(); })) << "the frame loads";

    // The script's move comes first and the click after it as a marker. The click adds one
    // address, so a move that was handed out as well would show as a second entry.
    run("location.href = '" + elsewhere.url("/") + "'; return 1;");
    click("plain");
    ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::string> { elsewhere.url("/") })) << "the script's move opened nothing";
    run("return 1;");
    EXPECT_EQ(shownURL(), search.string());
    // Only "/" is asked about here, since the frame's own request is rightly in the log.
    EXPECT_TRUE(elsewhere.requestsTo("/").empty());
}

TEST_F(QuickSearchWebViewTest, AChangedEngineSettingRebuildsTheWebViewAtTheNextLoad)
{
    server.route("/search", TestServer::Response { .body = page("<div id=\"search\">" + result(elsewhere.url("/")) + "</div>") });
    // The new engine's page has its own markup and its own redirect form, /l/?uddg= in place of
    // /url?q=. A view that kept the old script or the old rule would fail the checks below.
    server.route("/", TestServer::Response { .body = page(
        "<a data-testid=\"result-title-a\" id=\"ddg\" href=\"/l/?uddg=" + elsewhere.url("/duck") + "\">duck</a>") });
    make();
    ASSERT_TRUE(loadAndWait(searchFor("tea")));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultLinks().has_value(); }));
    // Holding the old web view keeps its memory from being used for the new one, without which the
    // comparison of pointers would prove nothing.
    auto first = view->webView();
    int changes = 0;
    Connection counting = view->webViewChanged.connect([&] { ++changes; });

    // Assigning the variable rebuilds nothing by itself. The view reads the engine when load() is
    // called and has replaced its web view by the time that call returns.
    engine = SearchEngine::duckDuckGo;
    Url search = *Url::parse(server.url("/") + "?q=tea");
    view->load(search);
    EXPECT_EQ(changes, 1);
    EXPECT_NE(view->webView(), first);
    EXPECT_EQ(view->madeFor(), SearchEngine::duckDuckGo);
    EXPECT_FALSE(view->resultLinks()) << "the old engine's links are gone";
    // This reference would keep the old engine view alive, and the check in TearDown would then
    // fail.
    first.reset();
    ASSERT_TRUE(waitForLoaded(search));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultLinks().has_value(); }));
    ASSERT_EQ(view->resultLinks()->links.size(), 1u) << "the new engine's script reports";
    click("ddg");
    ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::string> { elsewhere.url("/duck") })) << "the new engine's redirect rule";
}

TEST_F(QuickSearchWebViewTest, FailuresShowTheirMessageButACancelledLoadIsNone)
{
    // A results page that never answers, replaced by a newer load.
    server.route("/search", [&](const TestServer::Request& request) {
        // The answer is held back for ten minutes, far longer than the test runs, so this load can
        // end only by being replaced.
        if (request.query.find("slow") != std::string::npos)
            return TestServer::Response { .body = page("slow"), .delay = 600s };
        return TestServer::Response { .body = page("quick") };
    });
    make();
    // Every change is recorded because a cancelled load could pass through failed for a moment and
    // still end as loaded, which a look at the last state would miss.
    std::vector<QuickSearchWebView::LoadState::Kind> states;
    Connection recording = view->loadStateChanged.connect([&] { states.push_back(view->loadState().kind); });
    view->load(searchFor("slow"));
    // The slow request must have reached the server before the next load, so that a load in
    // progress is what gets cancelled.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(loadAndWait(searchFor("quick")));
    for (auto state : states)
        EXPECT_NE(state, QuickSearchWebView::LoadState::Kind::failed);

    // An engine that cannot be reached.
    UnheardPort unheard;
    std::string unreachable = unheard.url("/search") + "?q=%@";
    // searchFor() reads this setting at each call, so the view already made can be sent to the new
    // address.
    SearchEngine::setResultsAddressForTesting(unreachable);
    view->load(searchFor("tea"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->loadState().kind == QuickSearchWebView::LoadState::Kind::failed; }));
    EXPECT_FALSE(view->loadState().message.empty());
    EXPECT_FALSE(view->loadingURL());

    view->setLoadState(QuickSearchWebView::LoadState::idle());
    EXPECT_EQ(view->loadState(), QuickSearchWebView::LoadState::idle());
}

TEST_F(QuickSearchWebViewTest, AnEndedContentProcessIsReplacedAndTheResultsLoadAgain)
{
    server.route("/search", TestServer::Response { .body = page("<div id=\"search\">" + result(elsewhere.url("/")) + "</div>") });
    make();
    Url search = searchFor("tea");
    ASSERT_TRUE(loadAndWait(search));
    // Held for the same reason as in the engine change test: the wait below compares pointers, so
    // the old object must still exist.
    auto first = view->webView();
    webkit_web_view_terminate_web_process(first->engineView());
    ASSERT_TRUE(runMainLoopUntil([&] { return view->webView() != first; }));
    first.reset();
    EXPECT_EQ(view->loadingURL(), search) << "the shown results are kept";
    ASSERT_TRUE(waitForLoaded(search));
    // One request is the first load and the other the replacement's, so the results were fetched
    // again.
    EXPECT_EQ(server.requestsTo("/search").size(), 2u);
}

TEST_F(QuickSearchWebViewTest, TheHomePageIsTheEnginesSiteAndTheDataStoreHasFoldersOfItsOwn)
{
    server.route("/", TestServer::Response { .body = page("home") });
    make();
    // The home page is expected at the root of the server that the results address names, without
    // the /search path.
    view->loadHomePage();
    ASSERT_TRUE(waitForLoaded(*Url::parse(server.url("/"))));

    // This is the program's own lasting store and not the fixture's ephemeral session. Asking for
    // it creates its folders below the data and cache directories.
    auto store = quickSearchDataStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(quickSearchDataStore(), store) << "one store for the process";
    EXPECT_NE(store, defaultNetworkSession());
    EXPECT_TRUE(std::filesystem::is_directory(dataDirectory() / quickSearchDataStoreID));
    EXPECT_TRUE(std::filesystem::is_directory(cacheDirectory() / quickSearchDataStoreID));
    EXPECT_FALSE(webkit_network_session_is_ephemeral(store.get()));
}

TEST_F(QuickSearchWebViewTest, DeepSearchTakesTheLinksOfTheResultsOnShowOrHasTheQuerysResultsLoaded)
{
    server.route("/search", [&](const TestServer::Request& request) {
        // Each query's results: an organic link, an ad link whose destination
        // only the engine knows, and two more.
        std::string word = request.query.substr(request.query.find('=') + 1);
        // A request with the query q=tea gives the word "tea" and so the links /tea1,
        // /aclk?ad=tea, /tea2 and /tea3, in that order.
        return TestServer::Response { .body = page("<div id=\"search\">" + result(elsewhere.url("/" + word + "1"))
                                          + result("/aclk?ad=" + word) + result(elsewhere.url("/" + word + "2"))
                                          + result(elsewhere.url("/" + word + "3")) + "</div>") };
    });
    server.route("/aclk", [&](const TestServer::Request& request) {
        // Only this answer tells where the ad leads: /aclk?ad=tea is sent on to /advertiser?ad=tea
        // on the other server.
        return TestServer::Response { .status = 302, .headers = { { "Location", elsewhere.url("/advertiser?" + request.query) } } };
    });
    make();
    ASSERT_TRUE(loadAndWait(searchFor("tea")));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->resultLinks().has_value(); }));

    // Stands for the search used when the card's page cannot help. It answers at once with an
    // error, so a provider that turned to it would give no addresses and a count above zero, not a
    // test that hangs.
    struct Fallback final : SearchResultsProvider {
        CancelFunction results(const std::string&, std::function<void(Outcome)> handler) override
        {
            ++asked;
            handler(Outcome { .error = SearchResultsError::noResults });
            return [] { };
        }
        int asked = 0;
    };
    auto fallback = std::make_shared<Fallback>();
    // The provider gets the view as a plain pointer. It is local to the test body and so is gone
    // before TearDown frees the view.
    VisiblePageResultsProvider provider({ .bar = view.get(),
        .engine = engine,
        .fallback = fallback,
        .resolver = std::make_shared<RedirectResolver>(RedirectResolver::makeRedirectSession()),
        // A bound for a busy machine; the page reports long before.
        .wait = 60s });
    auto search = [&](const std::string& query) {
        // The answer is shared with the handler, which may still be called after the wait has
        // given up. In that case the empty outcome returned below makes the comparison fail in the
        // usual way.
        auto answer = std::make_shared<std::optional<SearchResultsProvider::Outcome>>();
        provider.results(query, [answer](SearchResultsProvider::Outcome outcome) { *answer = std::move(outcome); });
        EXPECT_TRUE(runMainLoopUntil([&] { return answer->has_value(); }));
        return answer->value_or(SearchResultsProvider::Outcome {}).addresses;
    };

    auto expected = [&](const std::string& word) {
        // The ad keeps its place between the first and second organic link, though its address has
        // to be asked for first.
        return std::vector<std::string> { elsewhere.url("/" + word + "1"), elsewhere.url("/advertiser?ad=" + word),
            elsewhere.url("/" + word + "2"), elsewhere.url("/" + word + "3") };
    };
    EXPECT_EQ(search("tea"), expected("tea")) << "the results on show";
    EXPECT_EQ(server.requestsTo("/search").size(), 1u) << "no new load";
    EXPECT_EQ(search("coffee"), expected("coffee")) << "another query's results are loaded in the card";
    EXPECT_EQ(server.requestsTo("/search").size(), 2u);
    EXPECT_EQ(view->loadingURL(), searchFor("coffee")) << "the card shows them";
    EXPECT_EQ(fallback->asked, 0);
    // The resolver reads the address from the redirect without going there, so the advertiser's
    // server sees no request.
    EXPECT_TRUE(elsewhere.requests().empty()) << "only the engine was asked";
}
