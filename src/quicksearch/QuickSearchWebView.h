// The web view that shows the chosen search engine's results page in the
// Quick Search card. It keeps itself on the engine's results pages: whatever
// would take it elsewhere is cancelled, and a clicked link's real destination
// (an engine redirect unwrapped) goes to the open handler. A script in a
// script world of its own reports each results page's links, which Deep
// Search reads through ResultLinksSource. It never downloads, opens a window,
// grants a permission or follows an address that is not http or https.
//
// The Quick Search controller makes it once and keeps it for the program's
// life; the card hosts `webView()` (borrowing its widget) and redraws on
// `webViewChanged` and `loadStateChanged`.
#pragma once

#include "deepsearch/ResultLinksSource.h"
#include "engine/TavroWebView.h"
#include "engine/WebViewDelegate.h"
#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "store/SearchEngine.h"

#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _JSCValue JSCValue;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

class QuickSearchWebView final : public ResultLinksSource, private WebViewDelegate {
public:
    struct LoadState {
        enum class Kind { failed, idle, loading, loaded };
        Kind kind = Kind::idle;
        std::string message; // failed: the sentence the card shows

        static LoadState failed(std::string message) { return { Kind::failed, std::move(message) }; }
        static LoadState idle() { return { Kind::idle, {} }; }
        static LoadState loading() { return { Kind::loading, {} }; }
        static LoadState loaded() { return { Kind::loaded, {} }; }
        bool operator==(const LoadState&) const = default;
    };

    using EngineSupplier = std::function<SearchEngine()>;
    using OpenHandler = std::function<void(const Url&)>;

    // The script world of the result-links script and its message handler:
    // page scripts can neither see nor reach them.
    static constexpr const char* scriptWorld = "TavroQuickSearch";
    static constexpr Duration requestTimeout = std::chrono::seconds(60);

    // `engine` gives the current "searchEngine" setting; `open` opens an
    // address in a browser tab; `dataStore` is Quick Search's own network
    // session (tests pass an ephemeral one). `schedule` runs the request
    // time-outs, and the turn after an engine signal on which an address is
    // opened or loaded in place.
    QuickSearchWebView(EngineSupplier engine, OpenHandler open, GRef<WebKitNetworkSession> dataStore,
        ScheduleFunction schedule = scheduleOnMainLoop);
    ~QuickSearchWebView() override;
    QuickSearchWebView(const QuickSearchWebView&) = delete;
    QuickSearchWebView& operator=(const QuickSearchWebView&) = delete;

    // Loads a results address, first rebuilding the web view when the engine
    // setting changed since it was made.
    void load(const Url&) override;
    // The engine's home page, which the warm-up loads to start the page's
    // process and reach the engine's site before the first search.
    void loadHomePage();
    // A fresh web view for the current engine setting; the old one stops and
    // is let go. `loadState` stays as it is: the caller sets it.
    void rebuildWebView();

    const std::shared_ptr<TavroWebView>& webView() const { return webView_; }
    const LoadState& loadState() const { return loadState_; }
    void setLoadState(LoadState);
    const std::optional<ResultLinks>& resultLinks() const override { return resultLinks_; }
    const std::optional<Url>& loadingURL() const override { return loadingURL_; }
    // The engine whose script and rules the current web view carries.
    SearchEngine madeFor() const { return madeFor_; }

    // Told when the value changed (for `resultLinksChanged`: on every
    // message, also an equal one).
    sigc::signal<void()> webViewChanged;
    sigc::signal<void()> loadStateChanged;
    sigc::signal<void()> resultLinksChanged;
    sigc::signal<void()> loadingURLChanged;

private:
    void makeWebView();
    void setLoadingURL(std::optional<Url>);
    bool isCurrent(const TavroWebView&) const;
    void later(std::function<void()>);
    static void resultLinksTrampoline(WebKitUserContentManager*, JSCValue*, gpointer self);
    void onResultLinks(WebKitUserContentManager*, JSCValue*);

    // WebViewDelegate: the current web view's questions and load steps.
    void decidePolicyForNavigationAction(TavroWebView&, const NavigationAction&, PolicyDecision) override;
    void decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse&, PolicyDecision) override;
    void didStartProvisionalNavigation(TavroWebView&, const NavigationRef&) override;
    void didCommitNavigation(TavroWebView&, const NavigationRef&) override;
    void didFinishNavigation(TavroWebView&, const NavigationRef&) override;
    void didFailProvisionalNavigation(TavroWebView&, const NavigationRef&, const LoadError&) override;
    void didFailNavigation(TavroWebView&, const NavigationRef&, const LoadError&) override;
    void webContentProcessDidTerminate(TavroWebView&) override;
    void didBecomeDownload(TavroWebView&, WebKitDownload*) override;
    std::shared_ptr<TavroWebView> createWebView(TavroWebView&, const WebViewConfiguration&,
        const NavigationAction&) override;
    void requestMediaCapturePermission(TavroWebView&, const std::string&, const FrameInfo&, MediaCaptureType,
        std::function<void(bool)> answer) override;
    void failed(TavroWebView&, const LoadError&);

    EngineSupplier engine_;
    OpenHandler open_;
    GRef<WebKitNetworkSession> dataStore_;
    ScheduleFunction schedule_;
    SearchEngine madeFor_;
    LoadState loadState_;
    std::optional<ResultLinks> resultLinks_;
    std::optional<Url> loadingURL_;
    std::shared_ptr<TavroWebView> webView_;
    // On the current web view's user-content manager; goes before the view.
    SignalHandler resultLinksHandler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavro
