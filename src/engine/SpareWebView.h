// A web view made ahead of the tab that will show it. The engine starts a web
// view's web process only at its first load, and that start is most of the
// wait of a new tab's first page (a quarter of a second and more), so the
// view made ahead loads an empty document, which starts its process and
// leaves no history. Once that load has finished the view is handed to the
// first new tab that asks, and only then; before, the tab makes its own. The
// live pages own it; at most one is held.
#pragma once

#include "engine/WebViewDelegate.h"
#include "platform/GObjectRef.h"

#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace tavro {

class TavroWebView;

class SpareWebView {
public:
    // `make` makes a web view as a new tab of the live pages would.
    explicit SpareWebView(std::function<std::shared_ptr<TavroWebView>()> make);
    ~SpareWebView();
    SpareWebView(const SpareWebView&) = delete;
    SpareWebView& operator=(const SpareWebView&) = delete;

    // Makes one and starts its web process, unless one is held already
    // (and still has its process).
    void prepare();
    // The view whose process has started, which is then no longer held;
    // none while there is none or its process is still starting.
    std::shared_ptr<TavroWebView> take();
    bool isReady() const { return view_ && isReady_; }
    // The view held, ready or not; none.
    const std::shared_ptr<TavroWebView>& view() const { return view_; }
    void letGo();

private:
    // Answers for the view while it is held: its empty document is shown and
    // nothing else; no one drives it yet.
    class Holder : public WebViewDelegate {
    public:
        void decidePolicyForNavigationAction(TavroWebView&, const NavigationAction&, PolicyDecision) override;
        void decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse&, PolicyDecision) override;
        void didBecomeDownload(TavroWebView&, WebKitDownload*) override;
    };

    static void onLoadChanged(WebKitWebView*, int event, gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, int reason, gpointer self);

    std::function<std::shared_ptr<TavroWebView>()> make_;
    std::shared_ptr<TavroWebView> view_;
    Holder holder_;
    bool isReady_ = false;
    bool hasLostItsProcess_ = false;
    SignalHandler loadChanged_;
    SignalHandler terminated_;
};

} // namespace tavro
