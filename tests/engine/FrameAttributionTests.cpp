// Which frame asks for a navigation and which it loads in: the rule as a
// table, and on the real engine, pages whose frames load and move themselves
// and frames of another site that move the top.
#include "engine/FrameAttributionRule.h"
#include "engine/ScriptMessageBody.h"
#include "engine/WebViewFixture.h"
#include "support/TestAddress.h"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Builds the report a test expects or feeds to the rule. The Navigation API flag keeps its default
// here, so a report that carries it has to be checked apart, as the document report below is.
FrameReport report(FrameReport::Kind kind, const char* url, FrameReport::Target target, bool isMainFrame,
    std::optional<std::string> host)
{
    FrameReport made;
    made.kind = kind;
    made.url = address(url);
    made.target = target;
    made.isMainFrame = isMainFrame;
    made.frameHost = std::move(host);
    return made;
}

using Body = ScriptMessageBody;

} // namespace

// Each row is one message body. The refused ones cover an unknown kind, a string that is no
// address, a missing address, and a body that is valid JSON but a string instead of an object. One
// bad part refuses the whole message; no partly filled report comes back.
TEST(FrameReports, AReportIsReadOnlyWithAKnownKindAndAnAddress)
{
    using Kind = FrameReport::Kind;
    using Target = FrameReport::Target;
    struct Row {
        const char* body;
        // Empty when the body has to be refused.
        std::optional<FrameReport> expected;
    } rows[] = {
        { R"({"kind":"link","url":"https://b.example/x","target":"top","isMainFrame":false,"frameHost":"a.example"})",
            report(Kind::link, "https://b.example/x", Target::top, false, "a.example") },
        // The top frame's own target is the top.
        { R"({"kind":"navigate","url":"https://b.example/","target":"self","isMainFrame":true,"frameHost":"a.example"})",
            report(Kind::navigate, "https://b.example/", Target::top, true, "a.example") },
        // An opaque origin has no host.
        { R"({"kind":"frame","url":"about:srcdoc","target":"child","isMainFrame":false,"frameHost":""})",
            report(Kind::frame, "about:srcdoc", Target::child, false, std::nullopt) },
        { R"({"kind":"jump","url":"https://b.example/"})", std::nullopt },
        { R"({"kind":"link","url":"not an address"})", std::nullopt },
        { R"({"kind":"link"})", std::nullopt },
        { R"("link")", std::nullopt },
    };
    for (const auto& row : rows) {
        // All rows share one expectation, so the body itself tells which row failed.
        SCOPED_TRACE(row.body);
        Body body(row.body);
        EXPECT_EQ(frameReportFrom(body.get()), row.expected);
    }
    // A document report announces the page itself and not a move. Only its flag is checked, since
    // report() has no way to set one.
    Body document(R"({"kind":"document","url":"https://a.example/","isMainFrame":true,"frameHost":"a.example","navigationAPI":true})");
    auto read = frameReportFrom(document.get());
    // Stops the test here if nothing was read, as the next line looks inside the optional.
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->hasNavigationAPI);
}

// The rule is a plain function from facts to a result, so this runs without an engine. A row sets
// just the facts that matter to its case, and the others keep their defaults.
TEST(FrameAttributionRule, EachBasisAttributesTheSourceAndTargetItCanTell)
{
    using Kind = FrameReport::Kind;
    using Target = FrameReport::Target;
    using Basis = FrameAttributionResult::Basis;
    using Type = NavigationAction::Type;
    // Both documents are of the same host and differ in the Navigation API alone. With it, an
    // unexplained move whose Referer is of shop.example is taken for a frame's, because a move of
    // the top would have been reported; without it, the same Referer gives the top.
    FrameAttributionFacts::TopDocument page { "shop.example", true };
    FrameAttributionFacts::TopDocument withoutAPI { "shop.example", false };
    struct Row {
        const char* name;
        FrameAttributionFacts facts;
        // Written in the order source is main frame, target is main frame, source host, basis. So
        // { false, true, "ads.example", Basis::report } reads: a frame of ads.example moves the
        // top, known from a report.
        FrameAttributionResult expected;
    } rows[] = {
        { "our own load is the main frame's, asked for by the page",
            { .url = address("https://other.example/"), .isIssued = true, .topDocument = page },
            { true, true, std::nullopt, Basis::issued } },
        { "a link in a frame of another site that targets the top",
            { .url = address("https://third.example/"), .type = Type::linkActivated,
                .report = report(Kind::link, "https://third.example/", Target::top, false, "ads.example"), .topDocument = page },
            { false, true, "ads.example", Basis::report } },
        { "a link in a frame that loads in that frame",
            { .url = address("https://ads.example/next"), .type = Type::linkActivated,
                .report = report(Kind::link, "https://ads.example/next", Target::self, false, "ads.example"), .topDocument = page },
            { false, false, "ads.example", Basis::report } },
        { "a frame moving itself",
            { .url = address("https://ads.example/next"),
                .report = report(Kind::navigate, "https://ads.example/next", Target::self, false, "ads.example"), .topDocument = page },
            { false, false, "ads.example", Basis::report } },
        { "the page moving itself",
            { .url = address("https://other.example/"),
                .report = report(Kind::navigate, "https://other.example/", Target::top, true, "shop.example"), .topDocument = page },
            { true, true, "shop.example", Basis::report } },
        { "a frame element the page added",
            { .url = address("https://ads.example/frame"),
                .report = report(Kind::frame, "https://ads.example/frame", Target::child, true, "shop.example"), .topDocument = page },
            { true, false, "shop.example", Basis::report } },
        { "a new window from a link in a frame",
            { .url = address("https://third.example/"), .type = Type::linkActivated, .opensNewWindow = true,
                .report = report(Kind::link, "https://third.example/", Target::newWindow, false, "ads.example"), .topDocument = page },
            { false, true, "ads.example", Basis::newWindow } },
        { "a new window a script of the page asked for",
            { .url = address("https://third.example/"), .opensNewWindow = true, .referrer = address("https://shop.example/cart"),
                .topDocument = page },
            { true, true, "shop.example", Basis::newWindow } },
        { "a redirect of the main frame's load",
            { .url = address("https://third.example/"), .isRedirect = true, .referrer = address("https://shop.example/"),
                .topDocument = page, .mainFrameIsLoading = true, .mainLoadReferrer = address("https://shop.example/") },
            { true, true, "shop.example", Basis::redirect } },
        { "a redirect with another Referer while the main frame loads is a frame's",
            { .url = address("https://third.example/"), .isRedirect = true, .referrer = address("https://shop.example/cart"),
                .topDocument = page, .mainFrameIsLoading = true },
            { true, false, "shop.example", Basis::redirect } },
        { "a redirect while the main frame is not loading is a frame's",
            { .url = address("https://third.example/"), .isRedirect = true, .referrer = address("https://ads.example/"),
                .topDocument = page },
            { false, false, "ads.example", Basis::redirect } },
        { "back or forward",
            { .url = address("https://shop.example/before"), .type = Type::backForward, .topDocument = page },
            { true, true, "shop.example", Basis::history } },
        { "a form sent again by a reload no document reported",
            { .url = address("https://shop.example/order"), .type = Type::formResubmitted,
                .referrer = address("https://shop.example/cart"), .topDocument = page },
            { true, true, "shop.example", Basis::history } },
        { "nothing shown yet: the first load of a window",
            { .url = address("https://third.example/"), .referrer = address("https://shop.example/"), .shownHost = std::nullopt },
            { true, true, "shop.example", Basis::noScript } },
        { "a frame's empty document",
            { .url = address("about:blank"), .topDocument = page },
            { true, false, "shop.example", Basis::frameDocument } },
        { "unexplained, without a Referer: the top, moved by an unknown frame",
            { .url = address("https://third.example/"), .topDocument = page },
            { false, true, std::nullopt, Basis::noReferrer } },
        { "unexplained, from another site: the top, moved by a frame of that site",
            { .url = address("https://third.example/"), .referrer = address("https://ads.example/"), .topDocument = page },
            { false, true, "ads.example", Basis::referrer } },
        { "unexplained, from the page's own host: a frame the page navigates",
            { .url = address("https://ads.example/other"), .referrer = address("https://shop.example/"), .topDocument = page },
            { true, false, "shop.example", Basis::referrer } },
        { "without the Navigation API nothing reports a move of the top: the top",
            { .url = address("https://third.example/"), .referrer = address("https://shop.example/"), .topDocument = withoutAPI },
            { true, true, "shop.example", Basis::referrer } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = attributeFrames(row.facts);
        EXPECT_EQ(result.sourceIsMainFrame, row.expected.sourceIsMainFrame);
        EXPECT_EQ(result.targetIsMainFrame, row.expected.targetIsMainFrame);
        EXPECT_EQ(result.sourceHost, row.expected.sourceHost);
        // The other three fields can agree by different routes: a script's new window, a redirect
        // of the main load and a step back all give the page, the top and shop.example. The basis
        // shows that the intended branch answered.
        EXPECT_EQ(result.basis, row.expected.basis);
    }
}

// Sending a form by GET replaces the query of its action, so the address the engine asks for
// differs from the one reported. Form reports are therefore matched without the query, while a
// link has to match with it.
TEST(FrameAttributionRule, AFormReportAnnouncesItsActionWhateverQueryItAdds)
{
    // The fragment in the action must not prevent the match either.
    auto form = report(FrameReport::Kind::form, "https://shop.example/search#top", FrameReport::Target::top, true, "shop.example");
    EXPECT_TRUE(reportAnnounces(form, address("https://shop.example/search?q=shoes")));
    // The path has to be equal as a whole: /searching begins with /search but is another address.
    EXPECT_FALSE(reportAnnounces(form, address("https://shop.example/searching?q=shoes")));
    // The same addresses as in the first check, now reported as a link: the added ?q=shoes makes
    // it another navigation.
    auto link = report(FrameReport::Kind::link, "https://shop.example/search", FrameReport::Target::top, true, "shop.example");
    EXPECT_FALSE(reportAnnounces(link, address("https://shop.example/search?q=shoes")));
    // Spellings of one address still match: the host's case, the default port 443 of https and the
    // fragment make no difference.
    EXPECT_TRUE(reportAnnounces(link, address("https://SHOP.example:443/search#results")));
}

class FrameAttributionTest : public WebViewTest {
protected:
    // Another site on the same server: "localhost" is not "127.0.0.1".
    std::string elsewhere(const std::string& path) const { return "http://localhost:" + std::to_string(server.port()) + path; }

    // Gives the first recorded action with this path, or null. The host is not compared, so a test
    // needs a different path for each document, whichever site serves it. The pointer leads into
    // the delegate's own list: look it up after waiting, and read it before the engine runs on.
    const NavigationAction* actionFor(const std::string& path) const
    {
        for (const auto& action : delegate.actions) {
            if (action.request.url.path() == path)
                return &action;
        }
        return nullptr;
    }
};

// Covers frames moved by themselves and frames moved by the page. In both cases the target has to
// be a frame; only the source differs.
TEST_F(FrameAttributionTest, FramesThatLoadAndMoveThemselvesAreFramesNavigations)
{
    server.route("/page", TestServer::Response { .body = page(
        "<iframe id=same src='/same'></iframe><iframe src='" + elsewhere("/cross") + "'></iframe>"
        "<iframe srcdoc='<p>inline</p>'></iframe>") });
    server.route("/same", TestServer::Response { .body = page("same") });
    server.route("/same2", TestServer::Response { .body = page("same again") });
    server.route("/dynamic", TestServer::Response { .body = page("dynamic") });
    // The frame moves once its own frame has loaded: a move any earlier could
    // stop the nested load before its request left the engine.
    server.route("/cross", TestServer::Response { .body = page(
        "<iframe src='/nested'></iframe>"
        "<script>addEventListener('load', function () { location.href = '/cross2'; });</script>") });
    // The document runs this script again after the reload, so the wait below asks for at least
    // two requests and not for exactly two.
    server.route("/cross2", TestServer::Response { .body = page("<script>location.reload();</script>") });
    server.route("/nested", TestServer::Response { .body = page("nested") });
    auto webView = makeWebView();
    ASSERT_TRUE(loadAndWait(*webView, "/page"));
    // Both changes are made by the top's script after the page has loaded: one adds a new frame,
    // the other gives an existing frame a new address.
    run(*webView, "var frame = document.createElement('iframe'); frame.src = '/dynamic'; document.body.appendChild(frame);"
                  "document.getElementById('same').src = '/same2'; return 1;");

    ASSERT_TRUE(waitFor([&] {
        // The first request to /cross2 is the frame's move, the second its reload, so both kinds
        // of navigation have happened before anything is checked.
        return server.requestsTo("/cross2").size() >= 2 && !server.requestsTo("/dynamic").empty()
            && !server.requestsTo("/same2").empty() && !server.requestsTo("/nested").empty();
    }));
    settle(*webView);
    // The top itself has stayed where it was.
    EXPECT_EQ(webView->url(), Url::parse(server.url("/page")));
    for (const auto& action : delegate.actions) {
        SCOPED_TRACE(action.request.url.string());
        // The test's own load of the page is the one navigation here that belongs to the main
        // frame.
        if (action.request.url.path() == "/page")
            continue;
        EXPECT_FALSE(action.targetIsMainFrame);
    }
    // The first action for /cross2 is the move that /cross made, not the reload that follows it.
    // Its source is therefore the document on localhost.
    auto* crossMove = actionFor("/cross2");
    ASSERT_TRUE(crossMove);
    EXPECT_FALSE(crossMove->sourceIsMainFrame);
    EXPECT_EQ(crossMove->sourceHost, "localhost");
    auto* added = actionFor("/dynamic");
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->sourceIsMainFrame) << "the page added the frame";
}

// The same target is reached from two sources: first a frame on localhost moves the top, then the
// page moves itself. Only the source fields may tell the two apart.
TEST_F(FrameAttributionTest, AFrameOfAnotherSiteMovingTheTopIsThatFramesMoveOfTheMainFrame)
{
    // The frame moves the top when the page tells it to.
    server.route("/page", TestServer::Response { .body = page("<iframe src='" + elsewhere("/mover") + "'></iframe>") });
    // The address is given in full because the frame's script would resolve a plain /moved against
    // its own host, localhost.
    server.route("/mover", TestServer::Response { .body = page(
        "<script>addEventListener('message', function () { top.location.href = '" + server.url("/moved") + "'; });</script>") });
    server.route("/moved", TestServer::Response { .body = page("moved") });
    server.route("/own", TestServer::Response { .body = page("own") });
    auto webView = makeWebView();
    // The test page stays.
    delegate.onAction = [](const NavigationAction& action, PolicyDecision& decision) {
        // Refusing the move keeps the page in place for the second half, where its own script has
        // to do the moving. The action is recorded all the same.
        if (action.request.url.path() == "/moved")
            decision.ignore();
    };
    ASSERT_TRUE(loadAndWait(*webView, "/page"));
    // A message posted before the frame's script has added its listener would be lost, so the test
    // waits for the frame's request and then lets the view settle.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo("/mover").empty(); }));
    settle(*webView);

    run(*webView, "document.querySelector('iframe').contentWindow.postMessage('go', '*'); return 1;");
    // Waits for the recorded action and not for a request, since the ignored move never reaches
    // the server.
    ASSERT_TRUE(waitFor([&] { return actionFor("/moved") != nullptr; }));
    auto* move = actionFor("/moved");
    EXPECT_TRUE(move->targetIsMainFrame);
    EXPECT_FALSE(move->sourceIsMainFrame);
    EXPECT_EQ(move->sourceHost, "localhost");

    // The page's own script moving the page.
    run(*webView, "location.href = '/own'; return 1;");
    // This move is not ignored. It differs from the frame's in who asked, so the source is now the
    // main frame, with the page's host 127.0.0.1.
    ASSERT_TRUE(waitFor([&] { return actionFor("/own") != nullptr; }));
    EXPECT_TRUE(actionFor("/own")->targetIsMainFrame);
    EXPECT_TRUE(actionFor("/own")->sourceIsMainFrame);
    EXPECT_EQ(actionFor("/own")->sourceHost, "127.0.0.1");
}
