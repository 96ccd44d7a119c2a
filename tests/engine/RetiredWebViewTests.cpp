/*
 * Puts navigation, new-window, sign-in, camera, dialog and file questions to the shared retired
 * delegate and checks that it turns them down. Answers come back through decision objects,
 * callbacks or a return value. No main loop runs between a question and its check, so an answer
 * that came later would fail the test.
 */
#include "engine/RetiredWebView.h"
#include "engine/WebViewFixture.h"

using namespace tavro;
using namespace tavro::testing;

TEST_F(WebViewTest, RetiredDelegateRefusesEveryRequestAtOnce)
{
    auto& retired = RetiredWebView::shared();
    auto& webView = *makeWebView();
    auto url = *Url::parse("https://example.com/next");

    // Starts empty and is written only by the decision's callback, so the comparison fails both
    // for another answer and for none by the time the call returns.
    std::optional<PolicyDecision::Answer> action;
    retired.decidePolicyForNavigationAction(webView, NavigationAction { .request = URLRequest { .url = url } },
        PolicyDecision([&](PolicyDecision::Answer answer) { action = answer; }));
    EXPECT_EQ(action, PolicyDecision::Answer::ignore);

    std::optional<PolicyDecision::Answer> response;
    retired.decidePolicyForNavigationResponse(webView, NavigationResponse { .url = url },
        PolicyDecision([&](PolicyDecision::Answer answer) { response = answer; }));
    EXPECT_EQ(response, PolicyDecision::Answer::ignore);

    // This question has no callback: a null web view is the refusal itself.
    EXPECT_EQ(retired.createWebView(webView, WebViewConfiguration {}, NavigationAction { .request = URLRequest { .url = url } }), nullptr);

    // The callbacks share one list, so the comparison at the end covers the order and the count
    // too: a callback left out or run twice changes the length.
    std::vector<std::string> answers;
    retired.didReceiveSignInRequest(webView, SignInRequest {}, [&](std::optional<Credential> credential) {
        answers.push_back(credential ? "credential" : "no credential");
    });
    retired.requestMediaCapturePermission(webView, "example.com", FrameInfo {}, MediaCaptureType::camera,
        [&](bool allowed) { answers.push_back(allowed ? "allowed" : "denied"); });
    retired.runJavaScriptAlert(webView, "hello", FrameInfo {}, [&] { answers.push_back("alert done"); });
    retired.runJavaScriptConfirm(webView, "sure?", FrameInfo {}, [&](bool ok) { answers.push_back(ok ? "yes" : "no"); });
    retired.runJavaScriptTextInput(webView, "name?", "x", FrameInfo {}, [&](std::optional<std::string> text) {
        answers.push_back(text ? *text : "no text");
    });
    retired.runOpenPanel(webView, FileChoiceRequest {}, FrameInfo {}, [&](std::optional<std::vector<Url>> files) {
        answers.push_back(files ? "files" : "no files");
    });
    EXPECT_EQ(answers, (std::vector<std::string> { "no credential", "denied", "alert done", "no", "no text", "no files" }));
}
