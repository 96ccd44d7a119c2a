// What a page asks of the program, on the real engine: windows, dialogs, and
// the refusals of a retired web view.
#include "engine/RetiredWebView.h"
#include "engine/WebViewFixture.h"

#include <webkit/webkit.h>


using namespace tavro;
using namespace tavro::testing;

// Drives real web views against a local test server and checks how each page request travels:
// script or navigation in the page, then the engine, then the web view's delegate, whose answer
// flows back to the page. Handlers such as onCreate or onPrompt are set before the script that
// triggers them, because the page waits on their answer. Where the delegate is swapped for a
// retired one or for none, the recorded steps are cleared first, so an empty summary proves the
// fixture's delegate was no longer told anything.
TEST_F(WebViewTest, APageWindowOpensInTheWebViewTheDelegateMakes)
{
    server.route("/opener", TestServer::Response { .body = page("opener") });
    server.route("/popup", TestServer::Response { .body = page("popup") });
    auto opener = makeWebView();
    ASSERT_TRUE(loadAndWait(*opener, "/opener"));

    // Declared outside the handler so that the new web view outlives the callback and can be
    // examined once the script has returned.
    std::shared_ptr<TavroWebView> popup;
    int sizeReports = 0;
    delegate.onCreate = [&](TavroWebView& from, const WebViewConfiguration& configuration) {
        // The new web view has to be tied to its opener: same engine view as relation, same
        // network session, so both windows share cookies and logins.
        EXPECT_EQ(&from, opener.get());
        EXPECT_EQ(configuration.relatedView.get(), opener->engineView());
        EXPECT_EQ(configuration.networkSession.get(), opener->configuration().networkSession.get());
        EXPECT_TRUE(configuration.hasPageRelays);
        popup = TavroWebView::make(configuration);
        popup->setDelegate(&delegate);
        popup->requestedWindowSizeChanged.connect([&] { ++sizeReports; });
        EXPECT_FALSE(popup->requestedWindowSize());
        adopt(popup, false);
        return popup;
    };
    // The script's result comes back as text, so a window that opened reads as "true"; a refused
    // one would make window.open return null and give "false".
    auto opened = run(*opener, "return window.open('/popup', 'x', 'width=400,height=300') !== null;");

    EXPECT_EQ(opened, "true");
    ASSERT_TRUE(popup);
    // The size comes with the made view, not with the request to make it.
    EXPECT_EQ(popup->requestedWindowSize(), std::pair(400, 300));
    // At least one report is required rather than exactly one, so the test does not depend on how
    // often the engine announces the size.
    EXPECT_GE(sizeReports, 1);
    // Sharing the session does not mean sharing the script side: each web view keeps its own
    // content manager.
    EXPECT_NE(popup->userContentManager(), opener->userContentManager());
    ASSERT_EQ(delegate.windowActions.size(), 1u);
    EXPECT_EQ(delegate.windowActions[0].request.url.path(), "/popup");
    EXPECT_TRUE(delegate.windowActions[0].opensNewWindow);
    // The new web view loads the page itself, asking its own delegate.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo("/popup").empty(); }));
}

TEST_F(WebViewTest, ScriptDialogsWaitForTheDelegatesAnswer)
{
    server.route("/page", TestServer::Response { .body = page("dialogs") });
    // Keeps the answer callback alive after the handler returns, which is what leaves the prompt
    // open in the page.
    std::function<void(std::optional<std::string>)> promptAnswer;
    delegate.onPrompt = [&](const std::string& prompt, std::function<void(std::optional<std::string>)> answer) {
        EXPECT_EQ(prompt, "Your name?");
        promptAnswer = std::move(answer);
    };
    // Dropped without an answer: the page reads the negative one.
    delegate.onConfirm = [](const std::string&, std::function<void(bool)>) { };
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, "/page"));

    EXPECT_EQ(run(*webView, "return String(confirm('Sure?'));"), "false");

    // Begun without waiting for its result, since the script cannot return until the prompt is
    // answered further down.
    auto typed = start(*webView, "return prompt('Your name?', 'x');");
    ASSERT_TRUE(waitFor([&] { return bool(promptAnswer); }));
    // The script is still held inside prompt() here, which shows that the handler's return alone
    // does not close the dialog.
    EXPECT_FALSE(typed->done);
    // Answered later, as a sheet would be; only the first answer counts.
    promptAnswer("Ada");
    promptAnswer("twice");
    ASSERT_TRUE(waitFor([&] { return typed->done; }));
    EXPECT_EQ(typed->value, "Ada");
}

// Swaps in the retired delegate after a normal load, then tries a window, three dialogs and a
// navigation. The page must get the refusals a browser would give, and stay where it is.
TEST_F(WebViewTest, ARetiredWebViewRefusesWhatItsPageAsks)
{
    server.route("/page", TestServer::Response { .body = page("retired") });
    server.route("/elsewhere", TestServer::Response { .body = page("elsewhere") });
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, "/page"));
    webView->setDelegate(&RetiredWebView::shared());
    delegate.steps.clear();

    auto answers = run(*webView,
        "var opened = window.open('/elsewhere');"
        "var alerted = alert('hello');"
        "return JSON.stringify([opened === null, alerted === undefined, confirm('sure?'), prompt('name?')]);");
    // In order: window.open gave null, alert returned undefined, confirm was false and prompt was
    // null. No dialog may hang, or run would not come back with an answer.
    EXPECT_EQ(answers, "[true,true,false,null]");

    run(*webView, "location.href = '/elsewhere'; return 1;");
    // A refused navigation has no finishing event to wait for, so the engine is given time to act
    // before the absence of a request is checked.
    settle(*webView);
    EXPECT_EQ(delegate.summary(), "");
    EXPECT_TRUE(server.requestsTo("/elsewhere").empty());
    EXPECT_EQ(webView->url()->path(), "/page");
}

TEST_F(WebViewTest, AWebViewNoOneDrivesRefusesEveryDecisionAndCancelsEveryDownload)
{
    // The engine's own default would follow the page anywhere and save its
    // downloads straight into the Downloads folder.
    server.route("/page", TestServer::Response { .body = page("<a id='link' download href='/report.bin'>report</a>") });
    server.route("/elsewhere", TestServer::Response { .body = page("elsewhere") });
    server.route("/report.bin", TestServer::Response { .contentType = "application/octet-stream", .body = "report" });
    struct Case {
        const char* name;
        WebViewDelegate* delegate;
    } cases[] = {
        { "its delegate went", nullptr },
        { "it was retired", &RetiredWebView::shared() },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Fresh counters for each row. The signal handlers hold a plain pointer to them, so they
        // must stay alive while a download can still report.
        struct Seen {
            int started = 0;
            int ended = 0;
            std::vector<std::string> written;
        } seen;
        auto webView = makeWebView();
        ASSERT_TRUE(loadAndWait(*webView, "/page"));
        auto* network = webkit_web_view_get_network_session(webView->engineView());
        // Watches the session itself, below the delegate, so downloads are counted even when no
        // delegate is there to hear of them.
        gulong watch = g_signal_connect(network, "download-started",
            G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
                auto* seen = static_cast<Seen*>(data);
                ++seen->started;
                g_signal_connect(download, "created-destination", G_CALLBACK(+[](WebKitDownload*, const char* path, gpointer data) {
                    static_cast<Seen*>(data)->written.push_back(path);
                }), data);
                // The engine emits this signal for failed and cancelled downloads too, so it marks
                // the end of a download whatever its outcome.
                g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                    ++static_cast<Seen*>(data)->ended;
                }), data);
            }),
            &seen);
        // Done only after the page has loaded, because from here on the web view refuses
        // navigations.
        webView->setDelegate(row.delegate);
        delegate.steps.clear();
        // The server is shared by both rows, so the check compares against the count taken here.
        size_t requestsElsewhere = server.requestsTo("/elsewhere").size();

        run(*webView, "location.href = '/elsewhere'; return 1;");
        settle(*webView);
        run(*webView, "document.getElementById('link').click(); return 1;");
        settle(*webView);
        EXPECT_EQ(server.requestsTo("/elsewhere").size(), requestsElsewhere);
        EXPECT_EQ(webView->url()->path(), "/page");
        EXPECT_EQ(seen.started, 0) << "the link's navigation was refused before it became a download";

        // A download the engine starts with no decision at all.
        GRef<WebKitDownload> started = GRef<WebKitDownload>::adopt(
            webkit_web_view_download_uri(webView->engineView(), server.url("/report.bin").c_str()));
        // Waiting for the end as well as the start matters: only then is it settled that no
        // destination file will be created.
        ASSERT_TRUE(waitFor([&] { return seen.started == 1 && seen.ended == 1; }));
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(seen.written.empty()) << "written to " << seen.written.front();
        EXPECT_EQ(delegate.summary(), "");
        // The handler points at this row's counters, which go out of scope here, so it must be
        // removed before the next row.
        g_signal_handler_disconnect(network, watch);
    }
}

TEST_F(WebViewTest, SignInAsksTheDelegateAndCountsFailuresInARow)
{
    // "ada:secret"
    const std::string expected = "Basic YWRhOnNlY3JldA==";
    // Answers by the request's header: without the expected credentials the server sends a 401
    // challenge, which is what makes the engine ask for a sign-in.
    server.route("/private", [&](const TestServer::Request& request) {
        if (request.header("Authorization") == expected)
            return TestServer::Response { .body = page("welcome") };
        return TestServer::Response { .status = 401, .body = page("who are you?"),
            .headers = { { "WWW-Authenticate", "Basic realm=\"Staff\"" } } };
    });
    delegate.onSignIn = [](const SignInRequest& request, std::function<void(std::optional<Credential>)> answer) {
        // Wrong first, then right.
        answer(Credential { "ada", request.previousFailures == 0 ? "wrong" : "secret" });
    };
    auto webView = makeWebView();

    ASSERT_TRUE(loadAndWait(*webView, "/private"));
    // Two questions for one load: with 0 previous failures the answer is "wrong" and the server
    // challenges again; with 1 it is "secret" and the page is served.
    ASSERT_EQ(delegate.signIns.size(), 2u);
    EXPECT_EQ(delegate.signIns[0].host, "127.0.0.1");
    EXPECT_EQ(delegate.signIns[0].port, server.port());
    EXPECT_EQ(delegate.signIns[0].realm, "Staff");
    EXPECT_FALSE(delegate.signIns[0].isProxy);
    EXPECT_FALSE(delegate.signIns[0].isEncrypted);
    EXPECT_EQ(delegate.signIns[0].previousFailures, 0);
    EXPECT_EQ(delegate.signIns[1].previousFailures, 1);
    EXPECT_EQ(run(*webView, "return document.body.textContent;"), "welcome");
}

TEST_F(WebViewTest, AResponseTurnedIntoADownloadReachesTheDelegate)
{
    server.route("/report.pdf", TestServer::Response { .contentType = "application/pdf", .body = "%PDF-1.4",
        .headers = { { "Content-Disposition", "attachment; filename=\"report.pdf\"" } } });
    delegate.onResponse = [](const NavigationResponse& response, PolicyDecision& decision) {
        if (response.isAttachment)
            decision.download();
    };
    auto webView = makeWebView();

    // Loaded without the usual wait for a finished page, since a response turned into a download
    // never finishes as a navigation.
    webView->loadRequest(URLRequest { .url = *Url::parse(server.url("/report.pdf")) });
    // Waits for both events, so the test does not rely on which of the two comes first.
    ASSERT_TRUE(waitFor([&] { return !delegate.downloads.empty() && delegate.has("failedProvisional"); }));
    settle(*webView);

    ASSERT_EQ(delegate.responses.size(), 1u);
    EXPECT_EQ(delegate.responses[0].suggestedFilename, "report.pdf");
    EXPECT_EQ(delegate.responses[0].mimeType, "application/pdf");
    EXPECT_EQ(delegate.downloads.size(), 1u);
    // The engine ends the navigation as interrupted, an ignorable failure.
    EXPECT_EQ(delegate.summary(), "started 0, failedProvisional 0 102");
}

TEST_F(WebViewTest, TheEndOfTheContentProcessIsReported)
{
    server.route("/page", TestServer::Response { .body = page("page") });
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, "/page"));

    webkit_web_view_terminate_web_process(webView->engineView());
    ASSERT_TRUE(waitFor([&] { return delegate.contentProcessEnds == 1; }));
    // The summary still shows just the earlier load: losing the process is reported separately and
    // not as a failed navigation.
    EXPECT_EQ(delegate.summary(), "started 0, committed 0, finished 0");
}

// Reads the engine's own mute flag, which needs no loaded page, after setting and after lifting
// the suspension.
TEST_F(WebViewTest, SuspendedMediaIsSilentUntilTheSuspensionIsLifted)
{
    auto webView = makeWebView();
    webView->setMediaSuspended(true);
    EXPECT_TRUE(webkit_web_view_get_is_muted(webView->engineView()));
    webView->setMediaSuspended(false);
    EXPECT_FALSE(webkit_web_view_get_is_muted(webView->engineView()));
}
