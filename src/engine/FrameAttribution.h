// Which frame asks for a navigation and which frame it loads in, for one page
// web view. The engine sends an iframe's navigations to `decide-policy` just as
// the main frame's, naming neither frame; this is the one place that fills
// those facts in (the rule and what it can and cannot tell: FrameAttributionRule.h).
// Dialogs and camera or microphone requests name no frame either: it names
// their frame from the calls the frames announce (FrameAttributionAsks.h).
//
// It owns the frame scripts' reports (PageScripts.h) and what it follows of
// the main frame's loads. A decision that no report explains yet waits for
// one round trip through the page (`settle`): a frame element's report comes
// from a mutation observer, after its load asked, and the round trip's answer
// comes after every report the page posted before it. The attribution lives
// with the engine's view and is found through it.
#pragma once

#include "engine/FrameAttributionAsks.h"
#include "engine/FrameAttributionRule.h"
#include "engine/FrameReport.h"
#include "engine/NavigationAction.h"
#include "engine/WebViewDelegate.h"
#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;

namespace tavro {

class TavroWebView;

class FrameAttribution : public std::enable_shared_from_this<FrameAttribution> {
public:
    // Installs the frame scripts and their handlers in the view's
    // user-content manager (which serves this view alone), turns on the
    // engine's Navigation API that the frame script listens to, and keeps the
    // attribution with the view. Once per view, before its first load.
    static void install(WebKitWebView*, WebKitUserContentManager*);
    static std::shared_ptr<FrameAttribution> of(WebKitWebView*);
    ~FrameAttribution();

    // Forgets the documents that reported, as a view that has loaded nothing
    // yet knows none.
    void forgetDocuments();

    // Whether the decision on this action should wait for the page's reports.
    bool mustSettle(WebKitNavigationAction*, bool isIssued, bool opensNewWindow) const;
    // Calls `then` once, after the round trip through the page, or after
    // `settleLimit` when the page does not answer (a page busy in a script or
    // a dialog). Dropped uncalled when the view goes.
    void settle(std::function<void()> then);
    static constexpr auto settleLimit = std::chrono::seconds(1);

    // Fills `sourceIsMainFrame`, `targetIsMainFrame` and `sourceHost`, and
    // takes the report it used.
    void attribute(WebKitNavigationAction*, bool isIssued, NavigationAction&);
    // The frame of a dialog or capture request the engine raises now.
    FrameInfo askingFrame(FrameAttributionAsks::Request) const;

    // The facts of one decision as they stand (for tests and the log).
    FrameAttributionFacts factsFor(WebKitNavigationAction*, bool isIssued, bool opensNewWindow) const;

    // Reports are matched while they are this young; a link whose navigation
    // the page cancelled leaves one behind.
    static constexpr auto reportLifetime = std::chrono::seconds(2);
    // A page may add many frames at once; their reports all come before the
    // round trip that their decisions wait for ends.
    static constexpr size_t reportLimit = 256;

private:
    FrameAttribution(WebKitWebView*, WebKitUserContentManager*);

    static void messageTrampoline(WebKitUserContentManager*, JSCValue*, void* self);
    static void askTrampoline(WebKitUserContentManager*, JSCValue*, void* self);
    static void loadChangedTrampoline(WebKitWebView*, int event, void* self);
    void noteReport(const FrameReport&);
    void noteMainFrameStarted();
    void noteMainFrameCommitted();
    void noteMainFrameEnded();
    void dropStaleReports();
    std::optional<size_t> matchingReport(const Url&, bool opensNewWindow) const;

    struct Received {
        FrameReport report;
        Duration at;
    };

    WebKitWebView* view_; // not owned: the attribution lives in the view's data
    GRef<WebKitUserContentManager> manager_;
    std::deque<Received> reports_;
    std::optional<FrameAttributionFacts::TopDocument> topDocument_;
    bool mainFrameIsLoading_ = false;
    std::optional<Url> mainLoadReferrer_;
    std::optional<Url> nextMainLoadReferrer_;
    // Kept across the main frame's commits: a document in the back-forward
    // cache may still have a request on its way.
    FrameAttributionAsks asks_;
    SignalHandler messageHandler_;
    SignalHandler askHandler_;
    SignalHandler loadHandler_;
};

// The hooks the web view calls.
void attributeFrames(const TavroWebView&, WebKitNavigationAction*, bool isIssued, NavigationAction&);
// The frame of the dialog or capture request the engine raises now; an
// unknown one for a web view without the frame scripts.
FrameInfo frameAskingFor(const TavroWebView&, FrameAttributionAsks::Request);

} // namespace tavro
