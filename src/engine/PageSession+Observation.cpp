// Following the web view: its address, title, progress, loading flag, back
// and forward state, secure content, capture and full screen become the
// session's own observed values. An address a page changes in place is
// recorded as a visit a second after it settles. When the web content process
// ends the session loads the page again.
#include "engine/PageSession.h"

#include "engine/TavroWebView.h"
#include <gtk/gtk.h>

namespace tavro {

namespace {
// With 0.40 shown, a report of 0.42 is skipped and one of 0.44 is passed on.
constexpr double progressStep = 0.03;
constexpr auto sameDocumentVisitDelay = std::chrono::seconds(1);
constexpr auto terminationReloadTimeout = std::chrono::seconds(60);
}

// Old connections are dropped first, so that handlers don't run twice or answer a web view that
// has been replaced. Each connection holds the session weakly and does nothing once it is gone.
void PageSession::observeWebView(TavroWebView& view)
{
    dropObservations();
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    auto on = [&](sigc::signal<void()>& signal, void (PageSession::*handler)()) {
        observations_.push_back(signal.connect([weakSelf, handler] {
            if (auto self = weakSelf.lock())
                (self.get()->*handler)();
        }));
    };
    on(view.urlChanged, &PageSession::noteAddressChange);
    on(view.titleChanged, &PageSession::webViewTitleChanged);
    on(view.estimatedProgressChanged, &PageSession::webViewProgressChanged);
    on(view.isLoadingChanged, &PageSession::webViewLoadingChanged);
    on(view.backForwardChanged, &PageSession::webViewBackForwardChanged);
    on(view.hasOnlySecureContentChanged, &PageSession::webViewSecureContentChanged);
    on(view.cameraCaptureStateChanged, &PageSession::refreshCaptureState);
    on(view.microphoneCaptureStateChanged, &PageSession::refreshCaptureState);
    on(view.fullScreenChanged, &PageSession::webViewFullScreenChanged);
    // Back also depends on whether a failure covers a page, so a change of failure has to
    // recompute it even when the web view's own history stays the same.
    on(failure.changed, &PageSession::webViewBackForwardChanged);
    // The signals tell only of later changes, so the present state is read once here.
    canGoBack.set(view.canGoBack() || pageUnderFailure());
    canGoForward.set(view.canGoForward());
}

void PageSession::webViewTitleChanged()
{
    if (!webView())
        return;
    auto text = webView()->title();
    // An empty title keeps the last one in place, so the tab doesn't lose its name between pages.
    if (text.empty())
        return;
    // The tab's title is compared as well, because it can differ from the session's even when the
    // session's own value didn't change.
    if (title.set(text) || tab_->title() != text) {
        setTabTitle(text);
        tellHost();
    }
    if (isPrivate_ || !visitedPage_)
        return;
    // The visit is renamed only while the current item is still the page recorded last; otherwise
    // the new title would land on another page's visit.
    if (auto item = webView()->currentItem(); item && item->url() == visitedPage_) {
        if (auto owner = host_.lock())
            owner->visitTitleChanged(*this, *visitedPage_, text);
    }
}

void PageSession::webViewProgressChanged()
{
    if (showsOnlyThePageOnScreen_ || !webView())
        return;
    double p = webView()->estimatedProgress();
    // The ends are let through however small the step: going from 0.98 to 1.0 is less than the
    // step, yet skipping it would leave the bar short of full.
    if (std::abs(p - progress.get()) >= progressStep || p >= 1.0 || p <= 0.0)
        progress.set(p);
}

void PageSession::webViewLoadingChanged()
{
    if (!webView())
        return;
    // A watched person's load keeps the flag on even when the web view is idle, for example
    // between a dropped load and its next issue.
    if (showsOnlyThePageOnScreen_)
        loadingAsRead.set(false);
    else
        loadingAsRead.set(webView()->isLoading() || personsLoad_.isWatching());
    if (webView()->isLoading())
        return;
    noteCurrentItemPage();
    // The web view went idle while the person's load was let go but not yet started, which is
    // taken as the load having been dropped. The guard may then issue it again.
    if (personsLoad_.stage == PersonsLoadStage::letGo)
        notePersonsLoadDropped();
}

void PageSession::webViewBackForwardChanged()
{
    if (!webView())
        return;
    canGoBack.set(webView()->canGoBack() || pageUnderFailure());
    canGoForward.set(webView()->canGoForward());
    recheckShownAddress();
}

std::optional<BackForwardItem> PageSession::pageUnderFailure() const
{
    // A load that failed before it was committed leaves the page before it
    // as the engine's current item, with nothing behind it for the engine
    // when it was the tab's first page: without this the person would be
    // stuck on the failure with Back disabled.
    auto& shown = failure.get();
    if (!shown || !webView())
        return std::nullopt;
    auto current = webView()->currentItem();
    // A current item with the failure's own address isn't another page to go back to, so it
    // doesn't enable Back.
    if (!current || !current->url() || current->url() == shown->url)
        return std::nullopt;
    return current;
}

void PageSession::webViewSecureContentChanged()
{
    if (showsOnlyThePageOnScreen_ || !webView())
        return;
    hasOnlySecureContent.set(webView()->hasOnlySecureContent());
}

void PageSession::webViewFullScreenChanged()
{
    if (webView())
        noteFullScreen(webView()->isFullScreen());
}

// While only the page on screen is shown, the web view's own flag may speak of a load the session
// doesn't show, so the session's flag is used.
bool PageSession::isLoadingForVisits() const
{
    if (showsOnlyThePageOnScreen_)
        return loadingAsRead.get();
    return webView() && webView()->isLoading();
}

// Runs for signals and from recheckShownAddress. During a load it only refreshes the address and
// tells the host; an idle web view also has its current item noted and, unless the session is
// private, a visit scheduled.
void PageSession::noteAddressChange()
{
    if (!webViewAddress())
        return;
    refreshShownAddress();
    if (!isLoadingForVisits())
        noteCurrentItemPage();
    tellHost();
    if (isLoadingForVisits() || isPrivate_)
        return;

    // A burst of in-place address changes records one visit, a second after
    // the last of them.
    spaVisitTask_.cancel();
    // Each wait needs its own source, since the old one stays cancelled. Changes at 0, 0.4 and 0.9
    // seconds leave one wait, which ends at about 1.9 seconds.
    spaVisitTask_ = CancellationSource();
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    auto schedule = delaySchedule_;
    spawn([weakSelf, schedule]() -> Task<void> {
        co_await sleepFor(sameDocumentVisitDelay, schedule);
        auto self = weakSelf.lock();
        if (!self || !self->webView())
            co_return;
        // Read after the wait, so the visit gets the address the page settled on and not the one
        // that started the wait.
        auto item = self->webView()->currentItem();
        if (!item || !item->url())
            co_return;
        auto pageTitle = self->webView()->title();
        self->recordVisit(*item->url(), pageTitle.empty() ? self->title.get() : pageTitle);
    }, spaVisitTask_);
}

void PageSession::recordVisit(const Url& page, const std::string& pageTitle)
{
    if (isPrivate_)
        return;
    // webViewTitleChanged compares against this value, so a title that arrives late can still
    // reach the visit.
    visitedPage_ = page;
    if (auto owner = host_.lock())
        owner->recordVisit(*this, page, pageTitle);
}

void PageSession::noteCurrentItemPage()
{
    if (!webView())
        return;
    auto item = webView()->currentItem();
    if (!item)
        return;
    // The asker is finished and a back/forward load checked for arrival only when
    // noteCommittedPage accepts the item.
    if (noteCommittedPage(item->url())) {
        askers_.noteFinished(std::nullopt);
        endBackForwardLoadIfArrived();
    }
}

// The back/forward state can change together with the address. Comparing first avoids scheduling
// another visit for an address already shown.
void PageSession::recheckShownAddress()
{
    auto shown = webViewAddress();
    if (shown && shown != url.get())
        noteAddressChange();
}

void PageSession::webContentProcessDidTerminate(TavroWebView& view)
{
    // A report from a web view the session no longer uses must not tear down the loads of the
    // present one.
    if (&view == webView().get())
        webContentEnded();
}

// Nothing in flight survives the process, so the person's load, the named address and the allowed
// move are all cleared before a reload is considered.
void PageSession::webContentEnded()
{
    endPersonsLoad(PersonsLoadEnd::failed, FreshWebViewStep::reveal);
    httpsAttempts_.forget();
    namedLoad_.dropAddress();
    askers_.issued.reset();
    if (askers_.record)
        askers_.record->isInFlight = false;
    activity_.inFlight.reset();
    inFlightNavigation_.reset();
    allowedMove_.reset();
    if (isCapturing_.any())
        setIsCapturing({});
    // Set before the check below: a web view outside any window isn't reloaded now, but the need
    // for it stays on record.
    needsReloadAfterTermination_ = true;
    if (!webView() || !webView()->widget() || !gtk_widget_get_root(webView()->widget()))
        return;
    // The engine ignores a reload asked for while it reports the end of the
    // process; it takes one on the next turn, with a new process.
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    // The view is remembered weakly, so if it is replaced before the next turn, the new one isn't
    // reloaded in its place.
    std::weak_ptr<TavroWebView> ended = webView();
    scheduleOnMainLoop(Duration::zero(), [weakSelf, ended] {
        auto self = weakSelf.lock();
        if (self && self->webView() && self->webView() == ended.lock())
            self->reloadAfterTermination();
    });
}

// Clearing the flag first makes a second call harmless. A web view that has an address is
// reloaded; one without gets a new request for the tab's address, and with neither nothing is
// loaded.
void PageSession::reloadAfterTermination()
{
    if (!needsReloadAfterTermination_ || !webView())
        return;
    needsReloadAfterTermination_ = false;
    // The asker of an unfinished load is carried over, so the repeated load is still put down to
    // whoever asked for it.
    auto asker = askers_.unfinished ? askers_.unfinished->asker : std::nullopt;
    if (!webView()->url()) {
        auto address = tab_->url();
        if (!address)
            return;
        URLRequest request { *address, "GET", false, terminationReloadTimeout };
        nameLoad(request.url, asker, false);
        namedLoad_.forgetStanding();
        showsOnlyThePageOnScreen_ = false;
        namedLoad_.noteIssued();
        storeNamedNavigation(webView()->loadRequest(request));
        loadingAsRead.set(webView()->isLoading());
        return;
    }
    auto item = webView()->currentItem();
    std::optional<Url> page = item && item->url() ? item->url() : webView()->url();
    askers_.noteRestored(page, asker);
    namedLoad_.name(page, clock(), false, true);
    namedLoad_.storeNavigation(webView()->reload());
    refreshShownAddress();
}

void PageSession::refreshCaptureState()
{
    if (!webView())
        return;
    Capturing now { webView()->cameraCaptureState() != MediaCaptureState::none,
        webView()->microphoneCaptureState() != MediaCaptureState::none };
    // Camera and microphone signals share this handler, so unchanged pairs are filtered out here.
    if (now != isCapturing_)
        setIsCapturing(now);
}

void PageSession::noteFullScreen(bool isFullScreen)
{
    isPageFullScreen.set(isFullScreen);
    if (!isFullScreen)
        runAfterFullScreen();
}

void PageSession::runAfterFullScreen()
{
    // Raising the mark disarms the fallback timer set by afterLeavingFullScreen, which runs only
    // if the mark is still its own.
    ++fullScreenExitMark_;
    // The list is emptied before the actions run, so one that asks to wait again adds to a new
    // list and not to the one being walked.
    auto actions = std::exchange(afterFullScreen_, {});
    for (auto& action : actions)
        action();
}

void PageSession::stopCapture()
{
    if (webView()) {
        webView()->setCameraCaptureState(MediaCaptureState::none);
        webView()->setMicrophoneCaptureState(MediaCaptureState::none);
    }
    // The session's state is cleared at once, without waiting for the capture signals.
    if (isCapturing_.any())
        setIsCapturing({});
}

} // namespace tavro
