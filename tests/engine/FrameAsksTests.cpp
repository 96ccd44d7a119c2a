// Which frame asks for a dialog or the camera: the calls under way as a
// table, the frame ask script's messages, and on the real engine a page of
// 127.0.0.1 with frames of its own site, of 127.0.0.2 and of no origin.
#include "engine/FrameAttributionAsks.h"
#include "engine/PageScripts.h"
#include "engine/PolicyFixture.h"
#include "engine/ScriptMessageBody.h"

using namespace tavro;
using namespace tavro::testing;

namespace tavro {

std::ostream& operator<<(std::ostream& out, const FrameInfo& frame)
{
    if (!frame.isKnown)
        return out << "unknown frame";
    return out << (frame.isMainFrame ? "top frame " : "frame ") << frame.host.value_or("(no host)");
}

} // namespace tavro

namespace {

using Request = FrameAttributionAsks::Request;
using Report = FrameAttributionAsks::Report;
using Step = Report::Step;

Report step(Step kind, Request request, const char* document, const char* call, bool isMainFrame,
    std::optional<std::string> host)
{
    return Report { kind, request, document, call, isMainFrame, std::move(host) };
}

Report ask(Request request, const char* document, const char* call, bool isMainFrame, std::optional<std::string> host)
{
    return step(Step::ask, request, document, call, isMainFrame, std::move(host));
}

Report end(Request request, const char* document, const char* call, bool isMainFrame, std::optional<std::string> host)
{
    return step(Step::end, request, document, call, isMainFrame, std::move(host));
}

FrameInfo known(bool isMainFrame, std::optional<std::string> host)
{
    return FrameInfo { true, isMainFrame, std::move(host) };
}

} // namespace

TEST(FrameAttributionAsks, ARequestNamesAFrameOnlyWhenEveryCallUnderWayIsOfOneHost)
{
    const auto dialog = Request::dialog;
    const auto capture = Request::capture;
    const std::string shop = "shop.example";
    const std::string ads = "ads.example";
    struct Row {
        const char* name;
        std::vector<Report> reports;
        Request asked;
        FrameInfo expected;
    } rows[] = {
        { "no call under way: the engine's own question", {}, dialog, FrameInfo {} },
        { "the top frame's call", { ask(dialog, "top", "1", true, shop) }, dialog, known(true, shop) },
        { "a frame of another site", { ask(capture, "ad", "1", false, ads) }, capture, known(false, ads) },
        { "a frame of no origin names no host", { ask(dialog, "sandbox", "1", false, std::nullopt) }, dialog,
            known(false, std::nullopt) },
        { "the top and a frame of its own host", { ask(capture, "top", "1", true, shop), ask(capture, "inner", "1", false, shop) },
            capture, known(false, shop) },
        { "frames of two hosts at once", { ask(capture, "top", "1", true, shop), ask(capture, "ad", "1", false, ads) },
            capture, FrameInfo {} },
        { "a frame of no origin beside the top", { ask(capture, "top", "1", true, shop),
            ask(capture, "sandbox", "1", false, std::nullopt) }, capture, FrameInfo {} },
        { "the other host's call has ended",
            { ask(capture, "ad", "1", false, ads), ask(capture, "top", "1", true, shop), end(capture, "ad", "1", false, ads) },
            capture, known(true, shop) },
        { "a dialog under way says nothing of a capture request", { ask(dialog, "ad", "1", false, ads) }, capture,
            FrameInfo {} },
        { "another document's call of the same number has not ended",
            { ask(capture, "ad", "1", false, ads), ask(capture, "ad2", "1", false, ads), end(capture, "ad2", "1", false, ads),
                ask(capture, "top", "1", true, shop) },
            capture, FrameInfo {} },
        { "two wrappers announced one call: one end leaves it under way",
            { ask(dialog, "ad", "1", false, ads), ask(dialog, "ad", "1", false, ads), end(dialog, "ad", "1", false, ads),
                ask(dialog, "top", "1", true, shop) },
            dialog, FrameInfo {} },
        { "an end of a call never announced changes nothing",
            { end(capture, "ad", "1", false, ads), ask(capture, "top", "1", true, shop) }, capture, known(true, shop) },
        { "a document unloaded for good ends its calls",
            { ask(capture, "ad", "1", false, ads), ask(capture, "ad", "2", false, ads), ask(capture, "top", "1", true, shop),
                step(Step::gone, dialog, "ad", "", false, ads) },
            capture, known(true, shop) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FrameAttributionAsks asks;
        for (const auto& report : row.reports)
            asks.note(report);
        EXPECT_EQ(asks.askingFrame(row.asked), row.expected);
    }
}

TEST(FrameAttributionAsks, APageThatKeepsTooManyCallsUnderWayGetsNoFrameNamedAgain)
{
    FrameAttributionAsks asks;
    for (size_t call = 0; call <= FrameAttributionAsks::limit; ++call)
        asks.note(ask(Request::capture, "top", std::to_string(call).c_str(), true, "shop.example"));
    // The call past the limit is not kept: the others all being the top's
    // says nothing of it.
    EXPECT_EQ(asks.askingFrame(Request::capture), FrameInfo {});
    for (size_t call = 0; call <= FrameAttributionAsks::limit; ++call)
        asks.note(end(Request::capture, "top", std::to_string(call).c_str(), true, "shop.example"));
    asks.note(ask(Request::dialog, "top", "x", true, "shop.example"));
    EXPECT_EQ(asks.askingFrame(Request::dialog), FrameInfo {});
}

TEST(FrameAttributionAsks, AMessageIsReadOnlyWithAKnownStepADocumentAndForACallItsRequest)
{
    struct Row {
        const char* body;
        std::optional<Report> expected;
    } rows[] = {
        { R"({"step":"ask","request":"capture","call":"3","document":"d1","isMainFrame":false,"frameHost":"b.example"})",
            ask(Request::capture, "d1", "3", false, "b.example") },
        { R"({"step":"end","request":"dialog","call":"1","document":"d1","isMainFrame":true,"frameHost":""})",
            end(Request::dialog, "d1", "1", true, std::nullopt) },
        { R"({"step":"gone","request":"","call":"","document":"d1","isMainFrame":true,"frameHost":"a.example"})",
            step(Step::gone, Request::dialog, "d1", "", true, "a.example") },
        { R"({"step":"ask","request":"geolocation","call":"1","document":"d1"})", std::nullopt },
        { R"({"step":"ask","request":"dialog","call":"","document":"d1"})", std::nullopt },
        { R"({"step":"ask","request":"dialog","call":"1","document":""})", std::nullopt },
        { R"({"step":"leave","request":"dialog","call":"1","document":"d1"})", std::nullopt },
        { R"("ask")", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        ScriptMessageBody body(row.body);
        EXPECT_EQ(frameAskFrom(body.get()), row.expected);
    }
}

namespace {

// A page of 127.0.0.1 with three frames: one of its own site, one of
// 127.0.0.2 that may use the camera, and a sandboxed one of no origin. Each
// frame runs the code the top posts to it; `reply` answers the top.
class FrameAsksTest : public PolicyTest {
protected:
    void SetUp() override
    {
        PolicyTest::SetUp();
        if (IsSkipped())
            return;
        proxy.serve("127.0.0.2", server);
        const std::string listener = "<script>function reply(value) { parent.postMessage(String(value), '*'); }"
                                     "addEventListener('message', function (event) {"
                                     " if (event.source === parent) (0, eval)(event.data); });</script>";
        server.route("/frame", TestServer::Response { .body = page("Frame", listener) });
        std::string sandboxed = page("Sandboxed", listener);
        std::string quoted;
        for (char c : sandboxed)
            quoted += c == '\'' ? std::string("&#39;") : std::string(1, c);
        server.route("/page", TestServer::Response { .body = page("Page",
            "<iframe src='/frame'></iframe>"
            "<iframe src='http://127.0.0.2/frame' allow='camera; microphone'></iframe>"
            "<iframe sandbox='allow-scripts allow-modals' srcdoc='" + quoted + "'></iframe>") });
    }

    // A tab showing the page with the mock camera, its frames loaded.
    std::shared_ptr<PageSession> openFramedPage()
    {
        entry = newTab();
        auto session = show(entry);
        WebKitSettings* settings = webkit_web_view_get_settings(session->webView()->engineView());
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
        host(session);
        EXPECT_TRUE(waitForPage(*session, address("/page")));
        return session;
    }

    // Runs `code` in the frame (the top itself for none) and gives what it
    // replied.
    std::optional<std::string> inFrame(const PageSession& session, std::optional<int> frame, const std::string& code)
    {
        if (!frame)
            return callAsync(session, "return await new Promise(function (reply) { " + code + "; });");
        std::string quoted;
        for (char c : code)
            quoted += c == '\\' || c == '\'' ? std::string("\\") + c : std::string(1, c);
        auto index = std::to_string(*frame);
        return callAsync(session,
            "return await new Promise(function (resolve) {"
            " addEventListener('message', function heard(event) {"
            "  if (event.source !== frames[" + index + "]) return;"
            "  removeEventListener('message', heard); resolve(event.data); });"
            " frames[" + index + "].postMessage('" + quoted + "', '*'); });");
    }

    static constexpr int sameSite = 0;
    static constexpr int otherSite = 1;
    static constexpr int noOrigin = 2;
    const std::string askForCamera = "navigator.mediaDevices.getUserMedia({ video: true }).then(function (stream) {"
                                     " stream.getTracks().forEach(function (track) { track.stop(); }); reply('granted'); },"
                                     " function () { reply('refused'); })";
};

} // namespace

TEST_F(FrameAsksTest, EachDialogNamesTheHostOfTheFrameThatAskedIt)
{
    auto session = openFramedPage();
    answerDialog = [](const PageDialog& dialog, bool) {
        return std::pair(dialog.kind == PageDialog::Kind::prompt ? PageDialogResult::ok("typed") : PageDialogResult::ok(),
            false);
    };
    struct Row {
        const char* name;
        std::optional<int> frame;
        const char* code;
        std::string host;
        const char* expected;
    } rows[] = {
        { "the top page", std::nullopt, "reply(alert('top'))", "127.0.0.1", "undefined" },
        { "a frame of the page's own site", sameSite, "reply(confirm('same'))", "127.0.0.1", "true" },
        { "a frame of another site", otherSite, "reply(alert('other'))", "127.0.0.2", "undefined" },
        { "a frame of another site, by a borrowed function", otherSite, "reply((0, prompt)('other', 'x'))", "127.0.0.2",
            "typed" },
        { "a frame of no origin", noOrigin, "reply(alert('sandboxed'))", "", "undefined" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.clear();
        EXPECT_EQ(inFrame(*session, row.frame, row.code), row.expected);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].dialog.host, row.host);
    }
}

TEST_F(FrameAsksTest, OnlyTheSitesOwnFramesUseOrStoreItsCameraAnswer)
{
    pages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "127.0.0.1");
    auto session = openFramedPage();
    // The person refuses whatever is asked, so that a refusal stored for the
    // site would show.
    captureAnswer = false;
    struct Row {
        const char* name;
        std::optional<int> frame;
        const char* expected;
        size_t questions;
    } rows[] = {
        { "the top page uses the stored allow", std::nullopt, "granted", 0 },
        { "so does a frame of its own site", sameSite, "granted", 0 },
        { "a frame of another site is asked", otherSite, "refused", 1 },
        { "and asked again", otherSite, "refused", 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        captureQuestions.clear();
        EXPECT_EQ(inFrame(*session, row.frame, askForCamera), row.expected);
        ASSERT_EQ(captureQuestions.size(), row.questions);
        if (row.questions) {
            EXPECT_TRUE(captureQuestions[0].originIsKnown);
            EXPECT_EQ(captureQuestions[0].originHost, "127.0.0.2");
            EXPECT_EQ(captureQuestions[0].pageHost, "127.0.0.1");
        }
        EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::camera, "127.0.0.1"), true);
        EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::camera, "127.0.0.2"), std::nullopt);
    }
}

TEST_F(FrameAsksTest, ARequestNoFrameAnnouncedIsAnotherSitesAndNamesNoHost)
{
    // Without the wrapper in the page's world, no call is announced: the
    // engine's dialogs and requests come from frames nobody named.
    pages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "127.0.0.1");
    entry = newTab();
    auto session = show(entry);
    auto* view = session->webView()->engineView();
    webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view), frameAskWrapperScript());
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/page")));

    EXPECT_EQ(inFrame(*session, std::nullopt, "reply(alert('top'))"), "undefined");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.host, "");

    captureAnswer = false;
    EXPECT_EQ(inFrame(*session, std::nullopt, askForCamera), "refused");
    ASSERT_EQ(captureQuestions.size(), 1u);
    EXPECT_FALSE(captureQuestions[0].originIsKnown);
    EXPECT_EQ(captureQuestions[0].originHost, "");
    EXPECT_EQ(captureQuestions[0].pageHost, "127.0.0.1");
    EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::camera, "127.0.0.1"), true);
}

TEST_F(FrameAsksTest, AFrameRemovedWhileItsCameraRequestWaitsLeavesTheSitesAnswerToTheSite)
{
    pages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "127.0.0.1");
    auto session = openFramedPage();
    captureAnswer = false;
    // The frame of another site asks, and the top removes the frame as soon
    // as it hears so: the call never ends, as its document is gone for good.
    EXPECT_EQ(callAsync(*session,
                  "return await new Promise(function (resolve) {"
                  " addEventListener('message', function () {"
                  "  document.querySelectorAll('iframe')[1].remove();"
                  "  resolve(document.querySelectorAll('iframe').length); }, { once: true });"
                  " frames[1].postMessage('navigator.mediaDevices.getUserMedia({ video: true }); reply(1)', '*'); });"),
        "2");
    // Whatever became of the gone frame's request (the person refuses all),
    // the top's own request is the site's.
    EXPECT_EQ(inFrame(*session, std::nullopt, askForCamera), "granted");
}

TEST_F(FrameAsksTest, ARequestOfAPageInTheBackForwardCacheIsNeverTakenForTheNextPagesOwn)
{
    pages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "127.0.0.1");
    server.route("/next", TestServer::Response { .body = page("Next") });
    auto session = openFramedPage();
    // The person's answers wait until the test gives them.
    std::vector<Promise<std::optional<bool>>> openSheets;
    sheets->answerCapture = [&](CaptureRequest request, std::optional<Uuid>) -> Task<std::optional<bool>> {
        captureQuestions.push_back(request);
        std::function<void(Promise<std::optional<bool>>)> start = [&](auto sheet) { openSheets.push_back(sheet); };
        auto answer = co_await withCallback<std::optional<bool>>(std::move(start));
        co_return answer.value_or(std::nullopt);
    };
    auto answerOldest = [&](bool allowed) {
        ASSERT_FALSE(openSheets.empty());
        auto sheet = openSheets.front();
        openSheets.erase(openSheets.begin());
        sheet.resolve(allowed);
    };

    // The frame of another site asks twice; the engine asks us one request
    // at a time, so its second waits while the person thinks.
    runScript(*session, "frames[1].postMessage('navigator.mediaDevices.getUserMedia({ audio: true });"
                        " navigator.mediaDevices.getUserMedia({ audio: true });', '*');");
    ASSERT_TRUE(waitFor([&] { return captureQuestions.size() == 1; }));
    EXPECT_EQ(captureQuestions[0].originHost, "127.0.0.2");

    // The person goes on to another page of the site, and the page with the
    // frame goes into the back-forward cache with both its calls under way.
    pages->loadInTab(address("/next"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/next")));
    runScript(*session, "window.asked = navigator.mediaDevices.getUserMedia({ video: true }).then(function (stream) {"
                        " stream.getTracks().forEach(function (track) { track.stop(); }); return 'granted'; },"
                        " function () { return 'refused'; });");

    // Then come the frame's second request and the new page's own, in the
    // engine's order. The frame's is never taken for the site's, which would
    // give it the site's allow; nor is the new page's while the cached
    // page's calls are under way.
    answerOldest(false);
    for (size_t asked = 2; asked <= 3; ++asked) {
        ASSERT_TRUE(waitFor([&] { return captureQuestions.size() == asked; }));
        const auto& question = captureQuestions.back();
        EXPECT_TRUE(!question.originIsKnown || question.originHost == "127.0.0.2") << "question " << asked;
        // The frame asks for the microphone, the new page for the camera.
        answerOldest(question.kind == SitePermissions::Kind::camera);
    }
    EXPECT_EQ(callAsync(*session, "return await window.asked;"), "granted");
    EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::camera, "127.0.0.1"), true);
}
