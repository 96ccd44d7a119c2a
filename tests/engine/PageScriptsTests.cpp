// The page scripts and their relays: the rules that read each report, and
// the scripts running in real pages.
#include "engine/PageScripts.h"
#include "engine/ScriptMessageBody.h"
#include "engine/WebViewFixture.h"

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// One object takes all three kinds of report, so a test passes the same shared pointer three times
// to setReceivers. It only counts or stores what arrives, in order of arrival, and leaves every
// judgement to the test body.
class Receiver final : public FirstPaintReceiver, public InputReceiver, public IconReceiver {
public:
    struct Input {
        bool isMainFrame;
        // Empty optional and empty string are different values here: the relay passes on an empty
        // host as "", not as nullopt.
        std::optional<std::string> frameHost;
    };
    int firstPaints = 0;
    std::vector<Input> inputs;
    std::vector<Url> icons;

    void firstPaintArrived() override { ++firstPaints; }
    void inputReceived(bool isMainFrame, const std::optional<std::string>& frameHost) override
    {
        inputs.push_back({ isMainFrame, frameHost });
    }
    void iconDeclared(const Url& icon) override { icons.push_back(icon); }
};

using Body = ScriptMessageBody;

} // namespace

// Calls the relay's rule on hand-written JSON bodies, with no web view. A body gives a signal only
// if it is an object whose "trusted" is the Boolean true; the string "true" is turned down.
TEST(PageScriptRelays, OnlyTrustedInputGoesOnWithTheFrameItCameFrom)
{
    struct Row {
        const char* body;
        bool relayed;
        bool isMainFrame;
        // Compared only when `relayed` is true; the rows that are dropped carry nullopt as filler.
        std::optional<std::string> host;
    };
    const Row rows[] = {
        { R"({"trusted":true,"isMainFrame":true,"frameHost":"example.com"})", true, true, "example.com" },
        { R"({"trusted":true,"isMainFrame":false,"frameHost":"ads.example"})", true, false, "ads.example" },
        { R"({"trusted":true,"isMainFrame":true,"frameHost":""})", true, true, "" },
        { R"({"trusted":false,"isMainFrame":true,"frameHost":"example.com"})", false, false, std::nullopt },
        { R"({"trusted":"true"})", false, false, std::nullopt }, // not a Boolean
        { R"({})", false, false, std::nullopt },
        { R"(true)", false, false, std::nullopt }, // not an object
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        Body body(row.body);
        auto signal = trustedInputFrom(body.get());
        // ASSERT rather than EXPECT: a mismatch ends the whole test at this row, and the trace
        // above names the body that caused it.
        ASSERT_EQ(signal.has_value(), row.relayed);
        if (signal) {
            EXPECT_EQ(signal->isMainFrame, row.isMainFrame);
            EXPECT_EQ(signal->frameHost, row.host);
        }
    }
}

// Both conditions must hold: the report comes from the main frame, and its icon is a string that
// parses as an address. The same favicon address is accepted with isMainFrame true and dropped
// with false.
TEST(PageScriptRelays, AnIconCountsOnlyFromTheTopFrameWithAnAddress)
{
    struct Row {
        const char* body;
        std::optional<std::string> icon;
    };
    const Row rows[] = {
        { R"({"icon":"https://example.com/favicon.ico","isMainFrame":true})", "https://example.com/favicon.ico" },
        { R"({"icon":"https://example.com/favicon.ico","isMainFrame":false})", std::nullopt },
        { R"({"icon":"not an address","isMainFrame":true})", std::nullopt },
        { R"({"icon":7,"isMainFrame":true})", std::nullopt },
        { R"("https://example.com/favicon.ico")", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        Body body(row.body);
        auto icon = declaredIconFrom(body.get());
        // Stops here on a mismatch, so `*row.icon` below is read only when the row does hold an
        // address.
        ASSERT_EQ(icon.has_value(), row.icon.has_value());
        if (icon) {
            EXPECT_EQ(icon->string(), *row.icon);
        }
    }
}

// The receiver's count runs on across documents and is never reset, so the second page is expected
// to bring it to 2, not back to 1.
TEST_F(WebViewTest, FirstPaintIsReportedOncePerDocument)
{
    server.route("/text", TestServer::Response { .body = page("<p>Some text to paint</p>") });
    // Nothing to paint: the report still comes two frames after the content is loaded.
    server.route("/empty", TestServer::Response { .body = page("") });
    auto webView = makeWebView();
    auto receiver = std::make_shared<Receiver>();
    webView->setReceivers(receiver, receiver, receiver);

    ASSERT_TRUE(loadAndWait(*webView, "/text"));
    ASSERT_TRUE(waitFor([&] { return receiver->firstPaints == 1; }));
    // The wait above ends at the first report, so a second one could still be on its way. Two
    // nested animation frames give it time to arrive before the count is checked again.
    run(*webView, "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return 1;");
    EXPECT_EQ(receiver->firstPaints, 1);

    ASSERT_TRUE(loadAndWait(*webView, "/empty"));
    ASSERT_TRUE(waitFor([&] { return receiver->firstPaints == 2; }));
    run(*webView, "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return 1;");
    EXPECT_EQ(receiver->firstPaints, 2);

    // Held weakly: once the receiver is gone the reports go nowhere.
    std::weak_ptr<Receiver> gone = receiver;
    // This drops the test's own strong reference. The load that follows makes the page scripts
    // report with no receiver left to take it.
    receiver.reset();
    ASSERT_TRUE(loadAndWait(*webView, "/text"));
    run(*webView, "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return 1;");
    // Expired means that no strong reference remained, so the web view kept none of the three it
    // was given.
    EXPECT_TRUE(gone.expired());
}

// Everything the input script posts, trusted or not, as the engine hands it
// to the web view's manager (before the relay's own rule).
class InputPosts {
public:
    // The signal detail limits this to messages posted under tavroInput. The handler gets `this`
    // as its data, so the object must stay at one address while connected, and the web view must
    // outlive it; the tests declare it after the web view for that reason.
    explicit InputPosts(TavroWebView& webView)
        : manager_(webView.userContentManager())
        , handler_(g_signal_connect(manager_, "script-message-received::tavroInput", G_CALLBACK(record), this))
    {
    }
    // Without the disconnect, a later message would call `record` with a pointer to a destroyed
    // object.
    ~InputPosts() { g_signal_handler_disconnect(manager_, handler_); }

    std::vector<nlohmann::json> bodies;

private:
    // Static because the signal calls a plain C function; the object comes back through the last
    // argument.
    static void record(WebKitUserContentManager*, JSCValue* body, gpointer self)
    {
        // The result is a newly allocated string, or null for a value that JSON can't express,
        // which is then stored as JSON null.
        char* json = jsc_value_to_json(body, 0);
        // With exceptions switched off, text that doesn't parse becomes a discarded value instead
        // of throwing through the C code that made the call.
        static_cast<InputPosts*>(self)->bodies.push_back(nlohmann::json::parse(json ? json : "null", nullptr, false));
        g_free(json);
    }

    WebKitUserContentManager* manager_;
    gulong handler_;
};

TEST_F(WebViewTest, TheInputScriptPostsOnlyForInputThatCounts)
{
    server.route("/page", TestServer::Response { .body = page("<p>page</p>") });
    auto webView = makeWebView();
    auto receiver = std::make_shared<Receiver>();
    webView->setReceivers(receiver, receiver, receiver);
    ASSERT_TRUE(loadAndWait(*webView, "/page"));
    InputPosts posts(*webView);

    // Events the page's own script makes: none is trusted, so none of them
    // reaches the receiver, but the script still decides which would count.
    run(*webView,
        "function key(options) { window.dispatchEvent(new KeyboardEvent('keydown', options)); }"
        "key({ key: 'Shift' }); key({ key: 'Escape' }); key({ key: 'l', ctrlKey: true });"
        "key({ key: 'l', metaKey: true }); key({ key: 'a', repeat: true });"
        "key({ key: 'a', altKey: true });" // an Option letter counts
        "window.dispatchEvent(new MouseEvent('click'));" // no trusted press yet
        "window.dispatchEvent(new MouseEvent('mouseup'));"
        "window.dispatchEvent(new PointerEvent('pointerdown'));" // always counts
        "window.dispatchEvent(new MouseEvent('click'));" // an untrusted press arms nothing
        "return 1;");

    // The host is the loopback address the test server's page was loaded from.
    const auto untrusted = nlohmann::json { { "trusted", false }, { "isMainFrame", true }, { "frameHost", "127.0.0.1" } };
    // Nine events are sent and two are posted: the Alt letter and the pointerdown. Modifier,
    // Escape, shortcut and repeated keys, the mouseup and both clicks post nothing.
    EXPECT_EQ(posts.bodies, (std::vector<nlohmann::json> { untrusted, untrusted }));
    EXPECT_TRUE(receiver->inputs.empty());
}

TEST_F(WebViewTest, ATrustedPressReachesTheReceiverWithItsFrame)
{
    // Only `here` goes on to the clicks. `elsewhere` ends the test with neither a skip nor a
    // failure.
    switch (onPrivateDisplay()) {
    case PrivateDisplay::unavailable:
        GTEST_SKIP() << "Real input needs xvfb-run and xdotool";
    case PrivateDisplay::elsewhere:
        return;
    case PrivateDisplay::here:
        break;
    }
    std::string frameAddress = "http://localhost:" + std::to_string(server.port()) + "/frame";
    // Fixed positions make the window coordinates predictable: x = 50 falls in the main block (0
    // to 150) and x = 250 in the frame (200 to 380).
    server.route("/main", TestServer::Response { .body = page(
        "<div style='position:absolute;left:0;top:0;width:150px;height:300px'>main</div>"
        "<iframe src='" + frameAddress + "' onload='document.body.dataset.ready = 1'"
        " style='position:absolute;left:200px;top:0;width:180px;height:280px;border:0'></iframe>",
        "<style>body { margin: 0 }</style>") });
    server.route("/frame", TestServer::Response { .body = page("frame", "<style>body { margin: 0; height: 100% }</style>") });
    auto webView = makeWebView();
    auto receiver = std::make_shared<Receiver>();
    webView->setReceivers(receiver, receiver, receiver);
    ASSERT_TRUE(loadAndWait(*webView, "/main"));
    // The frame's onload sets the mark; until then the script returns an empty string and the wait
    // goes on.
    ASSERT_TRUE(waitFor([&] { return run(*webView, "return document.body.dataset.ready || '';") == "1"; }));

    // Pointer and mouse down count, then the release and the click that
    // follow a trusted press.
    ASSERT_TRUE(clickInWindow(*webView, 50, 50));
    ASSERT_TRUE(waitFor([&] { return receiver->inputs.size() >= 4; }));
    EXPECT_TRUE(receiver->inputs.front().isMainFrame);
    EXPECT_EQ(receiver->inputs.front().frameHost, "127.0.0.1");

    // After a trusted press a click the page makes up counts too, and the
    // relay drops it for not being trusted.
    InputPosts posts(*webView);
    // Taken after the real click was counted, so only the scripted click could change it.
    size_t before = receiver->inputs.size();
    run(*webView, "window.dispatchEvent(new MouseEvent('click')); return 1;");
    EXPECT_EQ(posts.bodies.size(), 1u);
    EXPECT_EQ(receiver->inputs.size(), before);

    // A press inside the frame of another host.
    ASSERT_TRUE(clickInWindow(*webView, 250, 50));
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(receiver->inputs.begin(), receiver->inputs.end(), [](const Receiver::Input& input) {
            return !input.isMainFrame;
        });
    }));
    // The wait above has already found such an input, so the iterator can be dereferenced. The
    // inputs from the first click are all passed over as main-frame ones.
    auto inFrame = std::find_if(receiver->inputs.begin(), receiver->inputs.end(),
        [](const Receiver::Input& input) { return !input.isMainFrame; });
    EXPECT_EQ(inFrame->frameHost, "localhost");
}

TEST_F(WebViewTest, DeclaredIconIsReportedWhenItChanges)
{
    server.route("/icons", TestServer::Response { .body = page("icons", "<link rel='icon' href='/a.png'>") });
    auto webView = makeWebView();
    auto receiver = std::make_shared<Receiver>();
    webView->setReceivers(receiver, receiver, receiver);
    ASSERT_TRUE(loadAndWait(*webView, "/icons"));
    ASSERT_TRUE(waitFor([&] { return receiver->icons.size() == 1; }));

    run(*webView, "document.querySelector('link').href = '/b.png'; return 1;");
    ASSERT_TRUE(waitFor([&] { return receiver->icons.size() == 2; }));
    // The same address again posts nothing; a new first icon link does.
    run(*webView, "document.querySelector('link').href = '/b.png';"
                  "document.head.insertAdjacentHTML('afterbegin', \"<link rel='shortcut icon' href='/c.png'>\");"
                  "return 1;");
    // At least three, not exactly three, because the list below does the exact check: a repeated
    // report of /b.png would give a, b, b and fail there.
    ASSERT_TRUE(waitFor([&] { return receiver->icons.size() >= 3; }));

    std::vector<std::string> icons;
    // Paths alone are compared, which keeps the server's port out of the expected values.
    for (const auto& icon : receiver->icons)
        icons.push_back(icon.path());
    EXPECT_EQ(icons, (std::vector<std::string> { "/a.png", "/b.png", "/c.png" }));
    // The link says only "/a.png", so a host here shows that the address was resolved against the
    // page's.
    EXPECT_EQ(receiver->icons.front().host(), "127.0.0.1");
}
