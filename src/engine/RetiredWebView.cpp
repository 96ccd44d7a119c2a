/*
 * Answers requests synchronously with their negative value, without looking at the view or the
 * request, so no callback is stored and no page script is kept waiting on a retired view.
 */
#include "engine/RetiredWebView.h"

#include "engine/DownloadHold.h"

namespace tavro {

// The object is made at the first call, and later calls return the same one, so a view may keep
// its address as a delegate without owning it.
RetiredWebView& RetiredWebView::shared()
{
    // Never destroyed: a web view may still call it while the program ends.
    static auto* instance = new RetiredWebView();
    return *instance;
}

void RetiredWebView::decidePolicyForNavigationAction(TavroWebView&, const NavigationAction&, PolicyDecision decision)
{
    // Answered outright, though a decision dropped unanswered would count as ignored too.
    decision.ignore();
}

void RetiredWebView::decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse&, PolicyDecision decision)
{
    decision.ignore();
}

void RetiredWebView::didBecomeDownload(TavroWebView&, WebKitDownload* download)
{
    // There is no decision left to answer here: the download already exists, so it is itself
    // handed over to be refused.
    DownloadHold::refuse(download);
}

void RetiredWebView::didReceiveSignInRequest(TavroWebView&, const SignInRequest&,
    std::function<void(std::optional<Credential>)> answer)
{
    answer(std::nullopt);
}

std::shared_ptr<TavroWebView> RetiredWebView::createWebView(TavroWebView&, const WebViewConfiguration&,
    const NavigationAction&)
{
    return nullptr;
}

void RetiredWebView::requestMediaCapturePermission(TavroWebView&, const std::string&, const FrameInfo&,
    MediaCaptureType, std::function<void(bool)> answer)
{
    answer(false);
}

void RetiredWebView::runJavaScriptAlert(TavroWebView&, const std::string&, const FrameInfo&, std::function<void()> done)
{
    // An alert has no result to refuse; calling back is what lets the page's script go on.
    done();
}

void RetiredWebView::runJavaScriptConfirm(TavroWebView&, const std::string&, const FrameInfo&,
    std::function<void(bool)> answer)
{
    answer(false);
}

void RetiredWebView::runJavaScriptTextInput(TavroWebView&, const std::string&, const std::optional<std::string>&,
    const FrameInfo&, std::function<void(std::optional<std::string>)> answer)
{
    // None means the prompt was cancelled, which differs from an empty string, a text the person
    // could have entered.
    answer(std::nullopt);
}

void RetiredWebView::runOpenPanel(TavroWebView&, const FileChoiceRequest&, const FrameInfo&,
    std::function<void(std::optional<std::vector<Url>>)> answer)
{
    answer(std::nullopt);
}

} // namespace tavro
