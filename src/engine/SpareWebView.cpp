#include "engine/SpareWebView.h"

#include "engine/FrameAttribution.h"
#include "engine/TavroWebView.h"

#include <webkit/webkit.h>

namespace tavro {

SpareWebView::SpareWebView(std::function<std::shared_ptr<TavroWebView>()> make)
    : make_(std::move(make))
{
}

SpareWebView::~SpareWebView()
{
    letGo();
}

void SpareWebView::prepare()
{
    if ((view_ && !hasLostItsProcess_) || !make_)
        return;
    letGo();
    view_ = make_();
    if (!view_)
        return;
    isReady_ = false;
    view_->setDelegate(&holder_);
    auto* engineView = view_->engineView();
    loadChanged_ = SignalHandler(engineView,
        g_signal_connect(engineView, "load-changed", G_CALLBACK(onLoadChanged), this));
    terminated_ = SignalHandler(engineView,
        g_signal_connect(engineView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this));
    // An empty document without a base address is not an entry of the
    // history: the tab's first page will be the first.
    webkit_web_view_load_html(engineView, "", nullptr);
}

std::shared_ptr<TavroWebView> SpareWebView::take()
{
    if (!isReady())
        return nullptr;
    loadChanged_.disconnect();
    terminated_.disconnect();
    isReady_ = false;
    // The empty document is no page the tab's navigations come from.
    if (auto attribution = FrameAttribution::of(view_->engineView()); attribution)
        attribution->forgetDocuments();
    view_->setDelegate(nullptr);
    return std::move(view_);
}

void SpareWebView::letGo()
{
    loadChanged_.disconnect();
    terminated_.disconnect();
    isReady_ = false;
    hasLostItsProcess_ = false;
    if (view_)
        view_->setDelegate(nullptr);
    view_.reset();
}

void SpareWebView::Holder::decidePolicyForNavigationAction(TavroWebView&, const NavigationAction& action,
    PolicyDecision decision)
{
    if (!action.opensNewWindow && action.targetIsMainFrame && action.request.url.string() == "about:blank")
        decision.use();
    else
        decision.ignore();
}

void SpareWebView::Holder::decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse& response,
    PolicyDecision decision)
{
    if (response.isForMainFrame && response.url.string() == "about:blank")
        decision.use();
    else
        decision.ignore();
}

void SpareWebView::Holder::didBecomeDownload(TavroWebView&, WebKitDownload* download)
{
    webkit_download_cancel(download);
}

void SpareWebView::onLoadChanged(WebKitWebView*, int event, gpointer self)
{
    auto* spare = static_cast<SpareWebView*>(self);
    if (event == WEBKIT_LOAD_FINISHED && !spare->hasLostItsProcess_)
        spare->isReady_ = true;
}

void SpareWebView::onWebProcessTerminated(WebKitWebView*, int, gpointer self)
{
    // A tab would wait for another process to start: the next preparation
    // makes a new view (this one goes then, outside the engine's signal).
    auto* spare = static_cast<SpareWebView*>(self);
    spare->isReady_ = false;
    spare->hasLostItsProcess_ = true;
}

} // namespace tavro
