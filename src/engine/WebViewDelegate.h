// What a web view asks of the object that drives it: the decisions on its
// navigations and responses, the steps of each main-frame navigation, and
// the page's requests (windows, dialogs, files, capture, sign-in). A page
// session implements it for its current web view; a retired web view gets
// the one delegate that refuses everything.
//
// Every callback that takes an answer (a decision, a completion) must see it
// answered exactly once; dropping it unanswered gives the negative answer.
#pragma once

#include "engine/Navigation.h"
#include "engine/NavigationAction.h"
#include "engine/NavigationResponse.h"
#include "engine/LoadError.h"
#include "engine/MenuDownload.h"
#include "engine/PolicyDecision.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitDownload WebKitDownload;

namespace tavro {

class TavroWebView;
struct WebViewConfiguration;

// The frame a page's request came from, as far as the program can tell: the
// engine names none (FrameAttributionAsks.h). A frame that is not known is
// no frame of the page's site.
struct FrameInfo {
    bool isKnown = false;
    bool isMainFrame = false;
    std::optional<std::string> host; // the host of the frame's origin; none for an opaque one

    bool operator==(const FrameInfo&) const = default;
};

enum class MediaCaptureType { camera, microphone, cameraAndMicrophone };
enum class MediaCaptureState { none, active, muted };

struct SignInRequest {
    std::string host;
    int port = 0;
    std::optional<std::string> realm;
    bool isEncrypted = false; // the server's connection is encrypted
    int previousFailures = 0;
    bool isProxy = false;
};

struct FileChoiceRequest {
    bool allowsMultiple = false;
    bool allowsDirectories = false;
    std::vector<std::string> acceptedMIMETypes;
};

struct Credential {
    std::string user;
    std::string password;
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Navigation decisions. `decision` is answered once (dropping = ignore).
    virtual void decidePolicyForNavigationAction(TavroWebView&, const NavigationAction&, PolicyDecision decision) = 0;
    virtual void decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse&, PolicyDecision decision) = 0;

    // The steps of a main-frame navigation. A navigation that failed never
    // reports a finish.
    virtual void didStartProvisionalNavigation(TavroWebView&, const NavigationRef&) { }
    virtual void didReceiveServerRedirect(TavroWebView&, const NavigationRef&) { }
    virtual void didCommitNavigation(TavroWebView&, const NavigationRef&) { }
    virtual void didFinishNavigation(TavroWebView&, const NavigationRef&) { }
    virtual void didFailProvisionalNavigation(TavroWebView&, const NavigationRef&, const LoadError&) { }
    virtual void didFailNavigation(TavroWebView&, const NavigationRef&, const LoadError&) { }
    virtual void webContentProcessDidTerminate(TavroWebView&) { }

    // A download the engine started for the web view: a response answered
    // with `download()`, one started through the web view, or one the engine
    // made by itself of an action answered with `use()` (a link with a
    // download attribute, a blob: or data: address). Whoever takes it answers
    // its destination question; left unanswered, the engine writes into the
    // Downloads folder.
    virtual void didBecomeDownload(TavroWebView&, WebKitDownload*) { }

    // Sign-in for a page or a proxy; answer with a credential or none.
    virtual void didReceiveSignInRequest(TavroWebView&, const SignInRequest&,
        std::function<void(std::optional<Credential>)> answer) { answer(std::nullopt); }

    // A page's new window. Returning a web view made from `configuration`
    // (which relates it to this one) opens the window in it; none refuses.
    virtual std::shared_ptr<TavroWebView> createWebView(TavroWebView&, const WebViewConfiguration&,
        const NavigationAction&) { return nullptr; }
    // The engine's context menu: whether its video download item stays, and
    // a download chosen from it, told just before the matching
    // open-in-new-window request reaches `createWebView`.
    virtual bool savesVideos(TavroWebView&) { return false; }
    virtual void menuDownloadChosen(TavroWebView&, MenuDownload) { }
    // The person chose an item of the menu that opens this address in a new
    // window, told just before its request reaches `createWebView`.
    virtual void menuOpenChosen(TavroWebView&, const Url&) { }
    // The page closed its window (window.close()).
    virtual void webViewDidClose(TavroWebView&) { }

    // JavaScript dialogs.
    virtual void runJavaScriptAlert(TavroWebView&, const std::string& message, const FrameInfo&,
        std::function<void()> done) { done(); }
    virtual void runJavaScriptConfirm(TavroWebView&, const std::string& message, const FrameInfo&,
        std::function<void(bool)> answer) { answer(false); }
    virtual void runJavaScriptTextInput(TavroWebView&, const std::string& prompt,
        const std::optional<std::string>& defaultText, const FrameInfo&,
        std::function<void(std::optional<std::string>)> answer) { answer(std::nullopt); }
    // A leave-page question (beforeunload); true leaves.
    virtual void runBeforeUnloadConfirm(TavroWebView&, const std::string& message, const FrameInfo&,
        std::function<void(bool)> answer) { answer(true); }

    // A page's file input; answer with local file addresses or none.
    virtual void runOpenPanel(TavroWebView&, const FileChoiceRequest&, const FrameInfo&,
        std::function<void(std::optional<std::vector<Url>>)> answer) { answer(std::nullopt); }

    // Camera and microphone.
    virtual void requestMediaCapturePermission(TavroWebView&, const std::string& originHost, const FrameInfo&,
        MediaCaptureType, std::function<void(bool)> answer) { answer(false); }
};

} // namespace tavro
