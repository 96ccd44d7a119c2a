#include "quicksearch/QuickSearchWebView.h"

#include "engine/FrameAttribution.h"
#include "engine/LoadFailureMessages.h"
#include "platform/GMemory.h"
#include "platform/Logger.h"
#include "quicksearch/QuickSearchWebViewRules.h"

#include <webkit/webkit.h>

namespace tavro {

namespace {

const Logger& quickSearchLog()
{
    static const Logger logger("QuickSearch");
    return logger;
}

} // namespace

QuickSearchWebView::QuickSearchWebView(EngineSupplier engine, OpenHandler open, GRef<WebKitNetworkSession> dataStore,
    ScheduleFunction schedule)
    : engine_(std::move(engine))
    , open_(std::move(open))
    , dataStore_(std::move(dataStore))
    , schedule_(std::move(schedule))
    , madeFor_(engine_())
{
    makeWebView();
}

QuickSearchWebView::~QuickSearchWebView()
{
    resultLinksHandler_.disconnect();
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
}

void QuickSearchWebView::makeWebView()
{
    // No page relays: the results page has no tab to report its input or
    // icon to, and its scripts never open windows on their own.
    WebViewConfiguration configuration = makeWebViewConfiguration(false, dataStore_, false);
    WebKitUserContentManager* manager = configuration.userContentManager.get();
    std::string source = madeFor_.resultLinksScript();
    WebKitUserScript* script = webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, scriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(manager, SearchEngine::resultLinksHandlerName, scriptWorld);
    std::string signal = std::string("script-message-received::") + SearchEngine::resultLinksHandlerName;
    resultLinksHandler_ = SignalHandler(manager,
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(resultLinksTrampoline), this));

    webView_ = TavroWebView::make(configuration, schedule_);
    // Frames inside the results page load freely; only the top frame is
    // kept on the results. The engine does not say which frame navigates.
    FrameAttribution::install(webView_->engineView(), webView_->userContentManager());
    webView_->setDelegate(this);
}

void QuickSearchWebView::load(const Url& url)
{
    if (engine_() != madeFor_)
        rebuildWebView();
    setLoadingURL(url);
    webView_->loadRequest(URLRequest { .url = url, .timeout = requestTimeout });
}

void QuickSearchWebView::loadHomePage()
{
    if (auto home = engine_().homePageURL())
        load(*home);
}

void QuickSearchWebView::rebuildWebView()
{
    resultLinksHandler_.disconnect();
    if (auto old = std::exchange(webView_, nullptr)) {
        old->stopLoading();
        old->setDelegate(nullptr);
        webkit_user_content_manager_unregister_script_message_handler(old->userContentManager(),
            SearchEngine::resultLinksHandlerName, scriptWorld);
    }
    madeFor_ = engine_();
    resultLinks_.reset();
    resultLinksChanged.emit();
    setLoadingURL(std::nullopt);
    makeWebView();
    webViewChanged.emit();
}

void QuickSearchWebView::setLoadState(LoadState state)
{
    if (state == loadState_)
        return;
    loadState_ = std::move(state);
    loadStateChanged.emit();
}

void QuickSearchWebView::setLoadingURL(std::optional<Url> url)
{
    if (url == loadingURL_)
        return;
    loadingURL_ = std::move(url);
    loadingURLChanged.emit();
}

void QuickSearchWebView::later(std::function<void()> action)
{
    // Out of the engine's signal: the open handler hides the card and may
    // move the web view, and a load may replace it.
    schedule_(Duration::zero(), [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
        if (alive.lock())
            action();
    });
}

bool QuickSearchWebView::isCurrent(const TavroWebView& webView) const
{
    return webView_.get() == &webView;
}

void QuickSearchWebView::resultLinksTrampoline(WebKitUserContentManager* manager, JSCValue* body, gpointer self)
{
    static_cast<QuickSearchWebView*>(self)->onResultLinks(manager, body);
}

void QuickSearchWebView::onResultLinks(WebKitUserContentManager* manager, JSCValue* body)
{
    // The script runs in the top frame only, in a world no page script
    // reaches, and each web view has a manager of its own: a message on the
    // current view's manager is the current results page's.
    if (!webView_ || manager != webView_->userContentManager())
        return;
    auto json = takenString(jsc_value_to_json(body, 0));
    auto links = resultLinksFromMessage(json);
    if (!links) {
        quickSearchLog().debug("Ignored a malformed result-links message");
        return;
    }
    resultLinks_ = std::move(*links);
    resultLinksChanged.emit();
}

void QuickSearchWebView::decidePolicyForNavigationAction(TavroWebView& webView, const NavigationAction& action,
    PolicyDecision decision)
{
    auto verdict = resultsNavigationDecision(madeFor_, action);
    if (!verdict.allow) {
        decision.ignore();
        if (verdict.open && isCurrent(webView))
            later([this, url = *verdict.open] { open_(url); });
        return;
    }
    if (isCurrent(webView) && !action.opensNewWindow && action.targetIsMainFrame)
        setLoadingURL(action.request.url);
    decision.use();
}

void QuickSearchWebView::decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse& response,
    PolicyDecision decision)
{
    // Nothing the results page links to is ever saved from the card.
    if (refusesResponse(response)) {
        decision.ignore();
        return;
    }
    decision.use();
}

std::shared_ptr<TavroWebView> QuickSearchWebView::createWebView(TavroWebView& webView, const WebViewConfiguration&,
    const NavigationAction& action)
{
    if (!isCurrent(webView))
        return nullptr;
    auto verdict = resultsWindowDecision(madeFor_, action.request.url);
    if (verdict.loadInPlace)
        later([this, url = *verdict.loadInPlace] { load(url); });
    else if (verdict.open)
        later([this, url = *verdict.open] { open_(url); });
    return nullptr;
}

void QuickSearchWebView::didBecomeDownload(TavroWebView&, WebKitDownload* download)
{
    // Refused responses never get here; a download the engine starts by
    // itself is stopped before it writes anything.
    webkit_download_cancel(download);
}

void QuickSearchWebView::requestMediaCapturePermission(TavroWebView&, const std::string&, const FrameInfo&,
    MediaCaptureType, std::function<void(bool)> answer)
{
    answer(false);
}

void QuickSearchWebView::didStartProvisionalNavigation(TavroWebView& webView, const NavigationRef&)
{
    if (isCurrent(webView))
        setLoadState(LoadState::loading());
}

void QuickSearchWebView::didCommitNavigation(TavroWebView& webView, const NavigationRef&)
{
    if (!isCurrent(webView))
        return;
    if (auto url = webView.url())
        setLoadingURL(*url);
}

void QuickSearchWebView::didFinishNavigation(TavroWebView& webView, const NavigationRef&)
{
    if (isCurrent(webView))
        setLoadState(LoadState::loaded());
}

void QuickSearchWebView::didFailProvisionalNavigation(TavroWebView& webView, const NavigationRef&, const LoadError& error)
{
    failed(webView, error);
}

void QuickSearchWebView::didFailNavigation(TavroWebView& webView, const NavigationRef&, const LoadError& error)
{
    failed(webView, error);
}

void QuickSearchWebView::failed(TavroWebView& webView, const LoadError& error)
{
    if (!isCurrent(webView) || isIgnorableLoadError(error))
        return;
    setLoadingURL(std::nullopt);
    setLoadState(LoadState::failed(TabLoadFailure::messageFor(error)));
}

void QuickSearchWebView::webContentProcessDidTerminate(TavroWebView& webView)
{
    if (!isCurrent(webView))
        return;
    std::optional<Url> shown = loadingURL_;
    rebuildWebView();
    setLoadState(LoadState::idle());
    if (shown)
        load(*shown);
}

} // namespace tavro
