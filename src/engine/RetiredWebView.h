// The delegate of every retired web view: the one that still shows the old
// page during a swap must no longer act for its tab, so it refuses every
// request its page makes, each at once. One object serves them all; it holds
// nothing and is never released.
//
// Its companion rule, the choice of a back/forward item for an address the
// session seeks again, lives in its own header, included here for the
// session's sake.
#pragma once

#include "engine/MatchingBackForwardItem.h"
#include "engine/WebViewDelegate.h"

namespace tavro {

class RetiredWebView final : public WebViewDelegate {
public:
    static RetiredWebView& shared();

    void decidePolicyForNavigationAction(TavroWebView&, const NavigationAction&, PolicyDecision) override;
    void decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse&, PolicyDecision) override;
    void didBecomeDownload(TavroWebView&, WebKitDownload*) override;
    void didReceiveSignInRequest(TavroWebView&, const SignInRequest&,
        std::function<void(std::optional<Credential>)> answer) override;
    std::shared_ptr<TavroWebView> createWebView(TavroWebView&, const WebViewConfiguration&,
        const NavigationAction&) override;
    void requestMediaCapturePermission(TavroWebView&, const std::string& originHost, const FrameInfo&,
        MediaCaptureType, std::function<void(bool)> answer) override;
    void runJavaScriptAlert(TavroWebView&, const std::string& message, const FrameInfo&,
        std::function<void()> done) override;
    void runJavaScriptConfirm(TavroWebView&, const std::string& message, const FrameInfo&,
        std::function<void(bool)> answer) override;
    void runJavaScriptTextInput(TavroWebView&, const std::string& prompt,
        const std::optional<std::string>& defaultText, const FrameInfo&,
        std::function<void(std::optional<std::string>)> answer) override;
    void runOpenPanel(TavroWebView&, const FileChoiceRequest&, const FrameInfo&,
        std::function<void(std::optional<std::vector<Url>>)> answer) override;

private:
    RetiredWebView() = default;
};

} // namespace tavro
