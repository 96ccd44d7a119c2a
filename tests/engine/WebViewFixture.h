// The chain the engine tests share: a loopback server, real web views in
// windows, a delegate that records what each web view reports, and waits on
// the main loop with a time-out. At teardown every engine view made here must
// have been freed.
#pragma once

#include "engine/TavroWebView.h"
#include "engine/WebViewConfiguration.h"
#include "platform/Scheduler.h"
#include "support/PrivateDisplay.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {

// Records the steps of navigations ("started 0" for the first navigation it
// saw, "failedProvisional 1 -999" …) and the facts of each decision, and
// answers as the test says (by default: go ahead).
class RecordingDelegate : public WebViewDelegate {
public:
    struct Step {
        std::string kind;
        NavigationRef navigation;
        std::optional<LoadError> error;
    };

    std::vector<Step> steps;
    std::vector<NavigationAction> actions;
    std::vector<NavigationResponse> responses;
    std::vector<NavigationAction> windowActions; // those createWebView was asked with

    std::vector<WebKitDownload*> downloads; // not owned: for comparison only
    std::vector<SignInRequest> signIns;
    int contentProcessEnds = 0;

    std::function<void(const NavigationAction&, PolicyDecision&)> onAction;
    std::function<void(const NavigationResponse&, PolicyDecision&)> onResponse;
    std::function<void(const SignInRequest&, std::function<void(std::optional<Credential>)>)> onSignIn;
    std::function<std::shared_ptr<TavroWebView>(TavroWebView&, const WebViewConfiguration&)> onCreate;
    std::function<void(const std::string&, std::function<void(std::optional<std::string>)>)> onPrompt;
    std::function<void(const std::string&, std::function<void(bool)>)> onConfirm;

    // The steps as text, navigations numbered in the order they first
    // appeared: "started 0, committed 0, finished 0".
    std::string summary() const;
    bool has(const std::string& kind) const;
    size_t count(const std::string& kind) const;
    const Step* last(const std::string& kind) const;

    void decidePolicyForNavigationAction(TavroWebView&, const NavigationAction&, PolicyDecision) override;
    void decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse&, PolicyDecision) override;
    void didStartProvisionalNavigation(TavroWebView&, const NavigationRef&) override;
    void didReceiveServerRedirect(TavroWebView&, const NavigationRef&) override;
    void didCommitNavigation(TavroWebView&, const NavigationRef&) override;
    void didFinishNavigation(TavroWebView&, const NavigationRef&) override;
    void didFailProvisionalNavigation(TavroWebView&, const NavigationRef&, const LoadError&) override;
    void didFailNavigation(TavroWebView&, const NavigationRef&, const LoadError&) override;
    void webContentProcessDidTerminate(TavroWebView&) override { ++contentProcessEnds; }
    void didBecomeDownload(TavroWebView&, WebKitDownload*) override;
    void didReceiveSignInRequest(TavroWebView&, const SignInRequest&,
        std::function<void(std::optional<Credential>)> answer) override;
    std::shared_ptr<TavroWebView> createWebView(TavroWebView&, const WebViewConfiguration&,
        const NavigationAction&) override;
    void runJavaScriptConfirm(TavroWebView&, const std::string& message, const FrameInfo&,
        std::function<void(bool)> answer) override;
    void runJavaScriptTextInput(TavroWebView&, const std::string& prompt, const std::optional<std::string>&,
        const FrameInfo&, std::function<void(std::optional<std::string>)> answer) override;

private:
    void record(std::string kind, const NavigationRef&, std::optional<LoadError> = std::nullopt);
};

class WebViewTest : public ::testing::Test {
public:
    struct ScriptOutcome {
        bool done = false;
        std::optional<std::string> value; // the result as text; none on an exception
    };

protected:
    void SetUp() override;
    void TearDown() override;

    // A web view with page relays in a private network session, shown in a
    // window, with `delegate` as its delegate.
    std::shared_ptr<TavroWebView> makeWebView(ScheduleFunction schedule = scheduleOnMainLoop);
    // Keeps a web view someone else made (a new window) so that teardown
    // checks it is freed too.
    void adopt(const std::shared_ptr<TavroWebView>&, bool showInWindow);

    // Loads and waits for the finish; false on a time-out or a failure.
    bool loadAndWait(TavroWebView&, const std::string& path);
    bool waitFor(const std::function<bool()>& done);
    // Starts a script (the body of an async function) without waiting.
    std::shared_ptr<const ScriptOutcome> start(TavroWebView&, const std::string& body, const char* world = nullptr);
    // Runs a script in the page and gives its result as text; the call
    // returns once the page has run it, so everything the page did before
    // has reached us too. `body` is the body of an async function.
    std::optional<std::string> run(TavroWebView&, const std::string& body, const char* world = nullptr);
    // Waits until the web view stops loading and the page answered a script:
    // what the engine had to say about earlier loads has been said.
    void settle(TavroWebView&);

    static std::string page(const std::string& body, const std::string& head = "");

    // A real click through the X server (xdotool), so that the page sees a
    // trusted event. Real input moves the display's pointer: a test that
    // sends it runs on a display of its own (onPrivateDisplay()).
    bool clickInWindow(TavroWebView&, int x, int y);

    TestServer server;
    RecordingDelegate delegate;
    std::vector<std::shared_ptr<TavroWebView>> webViews;

private:
    std::optional<std::string> windowID(TavroWebView&);
    static bool xdotool(const std::vector<std::string>& arguments, std::string* output = nullptr);

    std::vector<GtkWidget*> windows_;
    std::list<gpointer> engineViews_; // cleared by the engine views' weak pointers
};

} // namespace tavro::testing
