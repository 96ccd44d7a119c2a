// Making, swapping and retiring web views. A session holds at most one
// current web view; when the person's load must be carried into a fresh one,
// the old one stays on screen, silenced, until the fresh page has painted or
// committed, so that the person never looks at an empty pane.
#include "engine/PageSession.h"

#include "engine/RetiredWebView.h"
#include "engine/TavroWebView.h"
#include "engine/EffectiveHost.h"
#include "engine/WebViewConfiguration.h"
#include "engine/WidgetParent.h"

#include <gtk/gtk.h>

namespace tavro {

namespace {

// After this time awaitFirstPaint stops waiting and lets the swap decide whether to reveal an
// unpainted view.
constexpr auto firstPaintLimit = std::chrono::seconds(8);
constexpr auto restoreLoadTimeout = std::chrono::seconds(60);
}

// An existing view is only reloaded if its process ended, and the asker is then unused. A new view
// starts from the saved history, from the tab's address, or empty when the tab has neither.
std::shared_ptr<TavroWebView> PageSession::ensureWebView(std::optional<DownloadAsker> asker)
{
    if (webView()) {
        reloadAfterTermination();
        return webView();
    }
    const auto& saved = tab_->interactionState();
    auto address = tab_->url();
    // A ready-made view is asked for only when a plain address is to be loaded, not when history
    // has to be restored.
    auto view = makeWebView(!saved && address);
    personsActionAwaitsACommit_ = true;
    if (address)
        awaitFirstPaint();
    openedWith_ = address;
    // An asker left over from an unfinished load takes precedence over the one passed in.
    auto restoreAsker = askers_.unfinished ? askers_.unfinished->asker : asker;

    if (saved) {
        askers_.noteRestored(address, restoreAsker);
        // One time is used for both namings, so the load counts from before the restore.
        auto namedAt = clock();
        namedLoad_.nameUnshown(namedAt, false);
        bool restored = view->restoreInteractionState(*saved);
        auto current = restored ? view->currentItem() : std::nullopt;
        restoreMark_ = current ? current->url() : std::nullopt;
        // If the restore fails or gives an item without an address, the tab's address is named and
        // loaded instead.
        namedLoad_.name(restoreMark_ ? restoreMark_ : address, namedAt, false, true);
        if (current && current->url()) {
            // The engine restores the history and loads nothing: going to the
            // restored current item is the restore load.
            applyContentBlocking(current->url());
            showsOnlyThePageOnScreen_ = false;
            storeNamedNavigation(view->goToBackForwardItem(*current));
        } else if (address) {
            issueNamedLoad(URLRequest { *address, "GET", false, restoreLoadTimeout }, restoreAsker, false);
        }
    } else if (address) {
        // Only the plain-address path can count as the person's own load. The fallback after a
        // saved state passes false.
        bool isThePersonsOwn = asker && asker->kind == DownloadAsker::Kind::person;
        issueNamedLoad(URLRequest { *address, "GET", false, restoreLoadTimeout }, restoreAsker, isThePersonsOwn);
    }
    return view;
}

// The ready-made supplier may return nothing, in which case a view is built from the session's own
// settings. Popups bypass this method and mark themselves as made for an opener.
std::shared_ptr<TavroWebView> PageSession::makeWebView(bool forALoad)
{
    std::shared_ptr<TavroWebView> view = forALoad && readyWebView_ ? readyWebView_() : nullptr;
    if (!view)
        view = TavroWebView::make(makeWebViewConfiguration(isPrivate_, dataStore_, true, contentRules_), delaySchedule_);
    attachWebView(view);
    swap_.setMadeForAnOpener(false);
    return view;
}

// The session must already be owned by a shared pointer, so this cannot run in the constructor.
// The receivers are weak, but the delegate is a plain pointer and must be cleared before the
// session goes.
void PageSession::attachWebView(const std::shared_ptr<TavroWebView>& view)
{
    view->setDelegate(this);
    observeWebView(*view);
    swap_.attach(view);
    auto self = shared_from_this();
    view->setReceivers(std::weak_ptr<FirstPaintReceiver>(self), std::weak_ptr<InputReceiver>(self),
        std::weak_ptr<IconReceiver>(self));
}

void PageSession::dropObservations()
{
    for (auto& connection : observations_)
        connection.disconnect();
    observations_.clear();
}

// The delegate and receivers go first, so that nothing caused by stopping the load reaches the
// session.
void PageSession::takeDown(const std::shared_ptr<TavroWebView>& view)
{
    view->setDelegate(nullptr);
    view->clearReceivers();
    view->stopLoading();
    takeOutOfParent(view->widget());
}

// Everything tied to the view ends here, while the shown address and title remain. Saving has to
// come before takeCurrent, because it reads the current view.
void PageSession::unloadWebView(bool saving)
{
    if (!webView())
        return;
    swap_.dropRetired();
    endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::leave);
    PersonsLoad fresh;
    // The mark carries on through the reset, so a check scheduled under mark 4 finds 5 and does
    // nothing.
    fresh.mark = personsLoad_.mark + 1;
    personsLoad_ = std::move(fresh);
    if (isCapturing_.any())
        stopCapture();
    if (saving)
        saveInteractionState();
    dropObservations();
    auto view = swap_.takeCurrent();
    takeDown(view);

    pageNotes.set(PageNotes());
    heldRequest_.reset();
    dialogLimit_ = DialogLimit();
    ++dialogVisit_;
    dialogsStartAgainAtCommit_ = false;
    clearPageState();
    loadingAsRead.set(false);
    // Any first-paint timeout still waiting is now stale.
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
}

// Shared by unloading and by carrying into a fresh view. It leaves the session's address and title
// alone, so both stay readable while no page is loaded.
void PageSession::clearPageState()
{
    namedLoad_.clear();
    blockingAppliedForNavigation_.reset();
    blockingAppliedHost_.reset();
    swap_.forgetDeclaredIcon();
    committedPage.set(std::nullopt);
    activity_ = PageActivity();
    personsStandingSeededAt_.reset();
    downloadRefusal_.webViewReplaced();
    hasToldNothingToShow_ = false;
    allowedMove_.reset();
    inFlightNavigation_.reset();
    stoppedByAWindow_.reset();
    realClickNavigation_.reset();
    realClickThatOpenedIt_.reset();
    lastPageHost_.reset();
    restoreMark_.reset();
    showsOnlyThePageOnScreen_ = false;
    showsANavigationInProgress.set(false);
    needsReloadAfterTermination_ = false;
    insecureWarning.set(std::nullopt);
    warnedAsker_.reset();
    httpsAttempts_.forget();
    missingResponse_.reset();
    askers_.issued.reset();
    // The record itself is kept and only stops counting as in flight.
    if (askers_.record)
        askers_.record->isInFlight = false;
    if (isCapturing_.any())
        setIsCapturing({});
    swap_.clearPageState();
    fraudWarning.set(FraudWarning());
}

// A private session writes no state to its tab. When the view gives none, what the tab already
// holds stays.
void PageSession::saveInteractionState()
{
    if (!webView() || isPrivate_)
        return;
    if (auto state = webView()->interactionState())
        tab_->setInteractionState(std::move(state));
}

// The order is fixed: history and the page-shown fact are read from the old view, it is retired,
// the page state is cleared, and only then does the new view become current.
void PageSession::carryIntoFreshWebView(bool keepingHistory)
{
    if (!webView())
        return;
    std::optional<Bytes> history;
    if (keepingHistory)
        history = webView()->interactionState();
    // The earlier answer is kept when the view has no item, so a second swap before any commit
    // does not forget that a page was shown.
    bool showedAPageBefore = webView()->currentItem() ? true : swap_.showedAPageBefore();
    if (isCapturing_.any())
        stopCapture();
    retireWebView(webView());
    clearPageState();
    auto fresh = makeWebView();
    fresh->setIsBeneath(true);
    swap_.noteCarried(showedAPageBefore);
    if (history) {
        fresh->restoreInteractionState(*history);
        // A restore is pending only if it produced a current item.
        swap_.noteRestorePending(fresh->currentItem().has_value());
    }
    awaitFirstPaint();
    tellHost();
}

void PageSession::retireWebView(std::shared_ptr<TavroWebView> old)
{
    dropObservations();
    old->setDelegate(&RetiredWebView::shared());
    old->stopLoading();
    old->pauseAllMedia();
    old->setMediaSuspended(true);
    old->closeAllMediaPresentations();
    old->clearReceivers();
    if (swap_.retire(old))
        takeOutOfParent(old->widget());
}

// Settles the swap one turn later, so that what happens in the current turn is taken into account.
void PageSession::watchFreshWebView()
{
    if (!swap_.isInProgress() || !webView())
        return;
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    std::weak_ptr<TavroWebView> watched = webView();
    int mark = personsLoad_.mark;
    // Runs after the current work, on a later turn of the main loop.
    scheduleOnMainLoop(Duration::zero(), [weakSelf, watched, mark] {
        auto self = weakSelf.lock();
        // The check is dropped if the view was replaced or another load of the person's began in
        // the meantime.
        if (!self || !self->webView() || self->webView() != watched.lock() || self->personsLoad_.mark != mark)
            return;
        switch (self->swap_.whenWatchEnds(self->personsLoad_.isWatching())) {
        case WebViewSwap::Settling::none:
            return;
        case WebViewSwap::Settling::reveal:
            self->revealFreshWebView();
            return;
        case WebViewSwap::Settling::returnToRetired:
            self->returnToRetiredWebView();
            // This follows the return, because it reads the shown address from the view that is
            // now current.
            self->noteNavigationEnded(std::nullopt, nullptr);
            return;
        }
    });
}

// May be called repeatedly: paint, finish and timeout all lead here, and once the retired view is
// gone the rest do nothing.
void PageSession::revealFreshWebView()
{
    // The retired web view is let go once the reveal is told.
    auto old = swap_.reveal();
    if (!old)
        return;
    if (webView())
        webView()->setIsBeneath(false);
    // The new number tells one shown view from the next: going from 3 to 4, the swap then waits
    // until noteGenerationShown reports 4.
    webViewGeneration.set(webViewGeneration.get() + 1);
    swap_.awaitGeneration(webViewGeneration.get());
    tellHost();
}

// Undoes carryIntoFreshWebView: the fresh view is taken down, the navigation state is dropped, and
// the old view gets back its delegate, receivers and observers.
void PageSession::returnToRetiredWebView()
{
    if (!swap_.isInProgress() || !webView())
        return;
    dropObservations();
    auto [fresh, old] = swap_.takeBackRetired();
    takeDown(fresh);

    namedLoad_.forget();
    httpsAttempts_.forget();
    stoppedByAWindow_.reset();
    blockingAppliedForNavigation_.reset();
    inFlightNavigation_.reset();
    allowedMove_.reset();
    activity_.inFlight.reset();
    askers_.issued.reset();
    if (askers_.record)
        askers_.record->isInFlight = false;

    old->setMediaSuspended(false);
    attachWebView(old);

    auto item = old->currentItem();
    std::optional<Url> shown = item && item->url() ? item->url() : old->url();
    swap_.noteReturned(shown.has_value());
    lastPageHost_ = effectiveHost(shown);
    applyContentBlocking(shown);
    noteCommittedPage(shown);

    // Changes in the old view went unobserved while it was retired, so its values are copied by
    // hand.
    canGoBack.set(old->canGoBack());
    canGoForward.set(old->canGoForward());
    progress.set(old->estimatedProgress());
    hasOnlySecureContent.set(old->hasOnlySecureContent());
    auto oldTitle = old->title();
    // An empty title in the old view leaves the session's title as it is.
    if (!oldTitle.empty() && oldTitle != title.get()) {
        title.set(oldTitle);
        setTabTitle(oldTitle);
    }
    swap_.restoreRetiredPage();
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    tellHost();
}

void PageSession::awaitFirstPaint()
{
    isAwaitingFirstPaint.set(true);
    // Each wait gets its own mark. If a second wait raises it from 1 to 2, the timeout of the
    // first finds the mismatch and leaves the newer wait alone.
    int mark = ++firstPaintMark_;
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    waiter_->after(firstPaintLimit, [weakSelf, mark] {
        auto self = weakSelf.lock();
        if (!self || self->firstPaintMark_ != mark)
            return;
        ++self->firstPaintMark_;
        self->isAwaitingFirstPaint.set(false);
        // While the person's load is still being watched the swap may choose to keep the old page
        // on screen, so the wait ends without a reveal.
        if (self->swap_.revealsWhenFirstPaintIsOverdue(self->personsLoad_.isWatching()))
            self->revealFreshWebView();
    });
}

void PageSession::firstPaintArrived()
{
    // Makes the pending timeout stale before the reveal, so it does not act on a page that has
    // painted.
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    revealFreshWebView();
}

} // namespace tavro
