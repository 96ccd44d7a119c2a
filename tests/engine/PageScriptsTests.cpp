// The page scripts and their relays: the rules that read each report, and
// the scripts running in real pages.
#include "engine/PageScripts.h"
#include "engine/WebViewFixture.h"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

class Receiver final : public FirstPaintReceiver, public InputReceiver, public IconReceiver {
public:
    struct Input {
        bool isMainFrame;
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

// A message body as the engine hands it over. The engine must set the
// process's script machine up before anyone else does: a script context
// made first leaves every later web view unable to load.
class Body {
public:
    explicit Body(const char* json)
        : value_(jsc_value_new_from_json(context(), json))
    {
    }
    ~Body() { g_clear_object(&value_); }
    JSCValue* get() const { return value_; }

private:
    static JSCContext* context()
    {
        static JSCContext* shared = [] {
            webkit_web_context_get_default();
            return jsc_context_new();
        }();
        return shared;
    }

    JSCValue* value_;
};

} // namespace

TEST(PageScriptRelays, OnlyTrustedInputGoesOnWithTheFrameItCameFrom)
{
    struct Row {
        const char* body;
        bool relayed;
        bool isMainFrame;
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
        ASSERT_EQ(signal.has_value(), row.relayed);
        if (signal) {
            EXPECT_EQ(signal->isMainFrame, row.isMainFrame);
            EXPECT_EQ(signal->frameHost, row.host);
        }
    }
}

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
        ASSERT_EQ(icon.has_value(), row.icon.has_value());
        if (icon)
            EXPECT_EQ(icon->string(), *row.icon);
    }
}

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
    run(*webView, "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return 1;");
    EXPECT_EQ(receiver->firstPaints, 1);

    ASSERT_TRUE(loadAndWait(*webView, "/empty"));
    ASSERT_TRUE(waitFor([&] { return receiver->firstPaints == 2; }));
    run(*webView, "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return 1;");
    EXPECT_EQ(receiver->firstPaints, 2);

    // Held weakly: once the receiver is gone the reports go nowhere.
    std::weak_ptr<Receiver> gone = receiver;
    receiver.reset();
    ASSERT_TRUE(loadAndWait(*webView, "/text"));
    run(*webView, "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return 1;");
    EXPECT_TRUE(gone.expired());
}

TEST_F(WebViewTest, TrustedPressesAndKeysReachTheReceiverWithTheirFrame)
{
    if (!canSendInput())
        GTEST_SKIP() << "No X display or xdotool to send real input";
    std::string frameAddress = "http://localhost:" + std::to_string(server.port()) + "/frame";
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
    ASSERT_TRUE(waitFor([&] { return run(*webView, "return document.body.dataset.ready || '';") == "1"; }));

    // A press in the page: pointer and mouse down count, then the release and
    // click that follow a trusted press.
    ASSERT_TRUE(clickInWindow(*webView, 50, 50));
    ASSERT_TRUE(waitFor([&] { return receiver->inputs.size() >= 4; }));
    EXPECT_TRUE(receiver->inputs.front().isMainFrame);
    EXPECT_EQ(receiver->inputs.front().frameHost, "127.0.0.1");

    // Shift alone and Escape are the browser's keys; a letter is input. The
    // letter arriving alone shows the two before it posted nothing.
    size_t before = receiver->inputs.size();
    ASSERT_TRUE(pressKey(*webView, "shift"));
    ASSERT_TRUE(pressKey(*webView, "Escape"));
    ASSERT_TRUE(pressKey(*webView, "a"));
    ASSERT_TRUE(waitFor([&] { return receiver->inputs.size() > before; }));
    run(*webView, "return 1;");
    EXPECT_EQ(receiver->inputs.size(), before + 1);

    // What the page's own script makes up is not trusted and goes no further.
    before = receiver->inputs.size();
    run(*webView, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'b' }));"
                  "window.dispatchEvent(new MouseEvent('mousedown')); return 1;");
    EXPECT_EQ(receiver->inputs.size(), before);

    // A press inside the frame of another host.
    ASSERT_TRUE(clickInWindow(*webView, 250, 50));
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(receiver->inputs.begin(), receiver->inputs.end(), [](const Receiver::Input& input) {
            return !input.isMainFrame;
        });
    }));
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
    ASSERT_TRUE(waitFor([&] { return receiver->icons.size() >= 3; }));

    std::vector<std::string> icons;
    for (const auto& icon : receiver->icons)
        icons.push_back(icon.path());
    EXPECT_EQ(icons, (std::vector<std::string> { "/a.png", "/b.png", "/c.png" }));
    EXPECT_EQ(receiver->icons.front().host(), "127.0.0.1");
}
