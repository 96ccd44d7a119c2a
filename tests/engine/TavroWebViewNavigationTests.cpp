// Navigation identity on the real engine: which navigation each load event
// belongs to, and how loads that fail, are refused, stopped or time out reach
// the delegate.
#include "engine/WebViewFixture.h"
#include "support/ManualScheduler.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Takes only addresses that parse. Without a time-out given, the request gets the default one;
// only the time-out test sets its own.
URLRequest requestFor(const std::string& address, Duration timeout = defaultRequestTimeout)
{
    return URLRequest { .url = *Url::parse(address), .timeout = timeout };
}

} // namespace

TEST_F(WebViewTest, IssuedLoadCarriesOneNavigationThroughRedirectCommitAndFinish)
{
    server.route("/start", TestServer::Response { .status = 302, .headers = { { "Location", "/page" } } });
    server.route("/page", TestServer::Response { .body = page("<a id=link href='/next'>next</a>") });
    server.route("/next", TestServer::Response { .body = page("next") });
    auto webView = makeWebView();

    auto navigation = webView->loadRequest(requestFor(server.url("/start")));
    ASSERT_TRUE(waitFor([&] { return delegate.has("finished"); }));

    // The number after each step tells navigations apart by their first appearance in the recorded
    // steps. Four zeros mean that one navigation went all the way through, redirect included.
    EXPECT_EQ(delegate.summary(), "started 0, redirected 0, committed 0, finished 0");
    EXPECT_EQ(delegate.steps.front().navigation, navigation);
    EXPECT_EQ(navigation->origin(), Navigation::Origin::issued);
    EXPECT_EQ(navigation->requestedURL(), Url::parse(server.url("/start")));
    // The delegate is asked about the issued address and again about the redirect's target, but
    // sees only one response: the 302 itself is not put to it.
    ASSERT_EQ(delegate.actions.size(), 2u);
    EXPECT_EQ(delegate.actions[0].request.url.path(), "/start");
    EXPECT_FALSE(delegate.actions[0].isRedirect);
    EXPECT_EQ(delegate.actions[1].request.url.path(), "/page");
    EXPECT_TRUE(delegate.actions[1].isRedirect);
    ASSERT_EQ(delegate.responses.size(), 1u);
    EXPECT_EQ(delegate.responses[0].url.path(), "/page");
    EXPECT_EQ(delegate.responses[0].statusCode, 200);
    EXPECT_EQ(delegate.responses[0].mimeType, "text/html");
    EXPECT_TRUE(delegate.responses[0].isForMainFrame);
    EXPECT_FALSE(delegate.responses[0].isAttachment);
    // Read from the request the server received, so this checks what was really sent and not just
    // a setting.
    auto agent = server.requestsTo("/start").at(0).header("User-Agent");
    ASSERT_TRUE(agent);
    EXPECT_TRUE(agent->ends_with(std::string(" ") + userAgentApplicationName())) << *agent;

    // A link the page follows is a navigation of its own, minted by the engine's start.
    delegate.steps.clear();
    // Only the steps were cleared, so the numbering starts again at 0 while the actions keep those
    // of the first load. The checks below therefore look at the last action.
    run(*webView, "document.getElementById('link').click(); return 1;");
    ASSERT_TRUE(waitFor([&] { return delegate.has("finished"); }));
    EXPECT_EQ(delegate.summary(), "started 0, committed 0, finished 0");
    auto pageNavigation = delegate.steps.front().navigation;
    EXPECT_NE(pageNavigation, navigation);
    EXPECT_EQ(pageNavigation->origin(), Navigation::Origin::engine);
    // Serials rise in the order navigations are made, whether a load was issued or the engine
    // started it.
    EXPECT_GT(pageNavigation->serial(), navigation->serial());
    EXPECT_EQ(delegate.actions.back().type, NavigationAction::Type::linkActivated);
    // Holds although the click comes from a script that the test runs.
    EXPECT_TRUE(delegate.actions.back().isUserGesture);
}

TEST_F(WebViewTest, FailedLoadsReportTheirErrorAndNoFinish)
{
    UnheardPort unheard;
    std::uint16_t closedPort = unheard.port();
    struct Case {
        const char* name;
        std::string address;
        LoadError::Domain domain;
        int code;
    };
    const Case cases[] = {
        { "nothing listens on the port", "http://127.0.0.1:" + std::to_string(closedPort) + "/",
            LoadError::Domain::url, LoadError::cannotConnectToHost },
        { "missing file", "file:///nonexistent/tavro-test.html", LoadError::Domain::url, LoadError::fileDoesNotExist },
        // The engine commits about:blank in place of a refused port and says nothing else.
        { "restricted port", "http://127.0.0.1:9/", LoadError::Domain::webKit, LoadError::cannotUseRestrictedPort },
        { "scheme nobody handles", "tavro-unknown:thing", LoadError::Domain::webKit, LoadError::cannotShowURL },
    };
    // One web view serves all the rows, so each failure must also leave it able to take the next
    // load.
    auto webView = makeWebView();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Without this, the wait below would be satisfied at once by the failure of the row
        // before.
        delegate.steps.clear();
        auto navigation = webView->loadRequest(requestFor(row.address));
        ASSERT_TRUE(waitFor([&] { return delegate.has("failedProvisional"); }));
        // Gives stray events time to arrive before the summary is read. For the restricted port,
        // the engine's commit of about:blank must not show up as a committed step.
        settle(*webView);
        EXPECT_EQ(delegate.summary(), "started 0, failedProvisional 0 " + std::to_string(row.code));
        EXPECT_EQ(delegate.steps.back().navigation, navigation);
        EXPECT_EQ(delegate.steps.back().error->domain, row.domain);
    }
}

TEST_F(WebViewTest, CertificateErrorsFailTheLoad)
{
    // Declared before the server that uses it, so it is destroyed after it.
    auto certificate = TestServer::selfSignedCertificate();
    ASSERT_TRUE(certificate);
    TestServer secureServer(certificate.get());
    ASSERT_TRUE(secureServer.isListening());
    secureServer.route("/", TestServer::Response { .body = page("secret") });
    auto webView = makeWebView();

    webView->loadRequest(requestFor(secureServer.url("/")));
    ASSERT_TRUE(waitFor([&] { return delegate.has("failedProvisional"); }));
    settle(*webView);

    EXPECT_EQ(delegate.summary(), "started 0, failedProvisional 0 " + std::to_string(LoadError::serverCertificateUntrusted));
    // The load fails while the secure connection is being set up, before any HTTP request is sent,
    // so the server has no request to record.
    EXPECT_TRUE(secureServer.requestsTo("/").empty());
    EXPECT_FALSE(webView->hasOnlySecureContent());
}

TEST_F(WebViewTest, IssuedLoadThatNeverStartsEndsWithAProvisionalFailure)
{
    server.route("/page", TestServer::Response { .body = page("page") });
    std::optional<PolicyDecision> held;
    // Refuses one path and keeps the decision for another, which leaves that load pending for as
    // long as the test holds it. Other paths are left undecided here and go ahead, as the load of
    // /page shows.
    delegate.onAction = [&](const NavigationAction& action, PolicyDecision& decision) {
        if (action.request.url.path() == "/refused")
            decision.ignore();
        else if (action.request.url.path() == "/held")
            held = std::move(decision);
    };
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, "/page"));

    // Refused by the policy: the engine itself reports nothing at all.
    delegate.steps.clear();
    auto refused = webView->loadRequest(requestFor(server.url("/refused")));
    ASSERT_TRUE(waitFor([&] { return delegate.has("failedProvisional"); }));
    settle(*webView);
    // There is no "started" step, because the refusal comes before the load begins. With the
    // engine silent, the failure has to come from the web view, under the navigation that
    // loadRequest returned.
    EXPECT_EQ(delegate.summary(), "failedProvisional 0 102");
    EXPECT_EQ(delegate.steps.back().navigation, refused);
    EXPECT_EQ(delegate.steps.back().error->domain, LoadError::Domain::webKit);

    // Stopped while its decision is pending; going ahead afterwards starts nothing.
    delegate.steps.clear();
    auto stopped = webView->loadRequest(requestFor(server.url("/held")));
    ASSERT_TRUE(waitFor([&] { return held.has_value(); }));
    // The stop comes first and the permission only after the failure was reported: a late yes must
    // neither revive the load nor add a step.
    webView->stopLoading();
    ASSERT_TRUE(waitFor([&] { return delegate.has("failedProvisional"); }));
    held->use();
    // Emptied so that the next wait for a held decision cannot be met by this old one.
    held.reset();
    settle(*webView);
    EXPECT_EQ(delegate.summary(), "failedProvisional 0 -999");
    EXPECT_EQ(delegate.steps.back().navigation, stopped);

    // Replaced by another load while its decision is pending.
    delegate.steps.clear();
    auto replaced = webView->loadRequest(requestFor(server.url("/held")));
    ASSERT_TRUE(waitFor([&] { return held.has_value(); }));
    auto replacement = webView->loadRequest(requestFor(server.url("/page")));
    ASSERT_TRUE(waitFor([&] { return delegate.has("finished"); }));
    // The replaced load is reported as cancelled before its replacement starts. The numbers 0 and
    // 1 show that the failure and the later steps belong to different navigations.
    EXPECT_EQ(delegate.summary(), "failedProvisional 0 -999, started 1, committed 1, finished 1");
    EXPECT_EQ(delegate.steps.front().navigation, replaced);
    EXPECT_EQ(delegate.steps.back().navigation, replacement);
}

TEST_F(WebViewTest, StoppingAStartedLoadReportsItCancelled)
{
    // The answer is an hour away, so within the test only the stop can end this load.
    server.route("/slow", TestServer::Response { .body = page("late"), .delay = std::chrono::hours(1) });
    auto webView = makeWebView();

    auto navigation = webView->loadRequest(requestFor(server.url("/slow")));
    // Waits for the request to reach the server as well, so that the stop hits a load in flight
    // and not one whose decision is still pending.
    ASSERT_TRUE(waitFor([&] { return delegate.has("started") && !server.requestsTo("/slow").empty(); }));
    webView->stopLoading();
    ASSERT_TRUE(waitFor([&] { return delegate.has("failedProvisional"); }));
    settle(*webView);

    EXPECT_EQ(delegate.summary(), "started 0, failedProvisional 0 -999");
    EXPECT_EQ(delegate.steps.back().navigation, navigation);
    // A cancelled load is reported in the URL domain, unlike one refused by the policy, which has
    // a WebKit error.
    EXPECT_EQ(delegate.steps.back().error->domain, LoadError::Domain::url);
}

TEST_F(WebViewTest, RequestTimeOutStopsTheLoadAndReportsTimedOut)
{
    ManualScheduler clock;
    server.route("/slow", TestServer::Response { .body = page("late"), .delay = std::chrono::hours(1) });
    server.route("/page", TestServer::Response { .body = page("page") });
    // The web view's time-outs run on the manual clock, so the 5 s pass only when the test
    // advances it, however long the real server and engine take.
    auto webView = makeWebView(clock.scheduleFunction());

    auto navigation = webView->loadRequest(requestFor(server.url("/slow"), 5s));
    ASSERT_TRUE(waitFor([&] { return delegate.has("started") && !server.requestsTo("/slow").empty(); }));
    clock.advance(4s);
    EXPECT_EQ(delegate.summary(), "started 0");
    // Completes 4 + 1 = 5 s, exactly the time-out. The summary is read without waiting, so the
    // failure must be reported while the clock advances.
    clock.advance(1s);
    EXPECT_EQ(delegate.summary(), "started 0, failedProvisional 0 -1001");
    // The error names the address that was asked for, taken from the navigation itself.
    EXPECT_EQ(delegate.steps.back().error->failingURL, navigation->requestedURL());

    // The engine's own cancellation of the stopped load is not reported again.
    settle(*webView);
    EXPECT_EQ(delegate.summary(), "started 0, failedProvisional 0 -1001");

    // A load that commits in time has no time-out left to run.
    delegate.steps.clear();
    webView->loadRequest(requestFor(server.url("/page"), 5s));
    ASSERT_TRUE(waitFor([&] { return delegate.has("finished"); }));
    // Goes far beyond the 5 s. A time-out still armed after the commit would fire here and add a
    // failure to the summary.
    clock.advance(1min);
    EXPECT_EQ(delegate.summary(), "started 0, committed 0, finished 0");
}
