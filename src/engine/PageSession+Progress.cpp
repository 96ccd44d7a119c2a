// How each main-frame navigation proceeds: it starts, is redirected, commits,
// finishes or fails. Each step passes the event, in a fixed order, to the
// state the other parts keep (the person's load guard, the allowed move and
// the named address, the HTTPS attempt, the askers, the failure shown).
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/LoadFailureMessages.h"
#include "engine/TavroWebView.h"

namespace tavro {

void PageSession::didStartProvisionalNavigation(TavroWebView& view, const NavigationRef& navigation)
{
    if (&view != webView().get())
        return;
    failure.set(std::nullopt);
    auto warning = fraudWarning.get();
    // A warning already on screen keeps its trust value; only with no warning up does a new start
    // mark loading as trusted.
    if (!warning.isUp)
        warning.loadingIsTrusted = true;
    fraudWarning.assign(warning);
    // The null test matters: without it, a missing reference would match a guard that holds no
    // navigation.
    if (personsLoad_.isWatching() && navigation && navigation == personsLoad_.navigation)
        personsLoad_.noteStarted(navigation);
    // A stopped move is ended before the named address or the allowed move hears that it started,
    // so neither records a load that was just cancelled.
    if (isStoppedMove(navigation, view.url())) {
        view.stopLoading();
        noteNavigationEnded(view.url(), navigation);
        return;
    }
    noteNamedAddressStarted(navigation);
    refreshLoadState();
    noteAllowedMoveStarted(navigation);
}

void PageSession::didReceiveServerRedirect(TavroWebView& view, const NavigationRef& navigation)
{
    if (&view != webView().get())
        return;
    notePersonsLoadRedirected(navigation, view.url());
}

void PageSession::didCommitNavigation(TavroWebView& view, const NavigationRef& navigation)
{
    if (&view != webView().get())
        return;
    // The guard learns of the arrival before the general commit work, which therefore runs with
    // the person's load already ended.
    if (navigation && navigation == personsLoad_.navigation)
        endPersonsLoad(PersonsLoadEnd::arrived, FreshWebViewStep::watch);
    didCommit(navigation);
}

void PageSession::didFinishNavigation(TavroWebView& view, const NavigationRef&)
{
    if (&view != webView().get())
        return;
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    failure.set(std::nullopt);
    auto pageTitle = view.title();
    noteFinishedLoad(pageTitle);
    // A private page has its title noted and its state settled like others, but leaves before the
    // visit is recorded.
    if (isPrivate_)
        return;
    if (auto item = view.currentItem(); item && item->url())
        recordVisit(*item->url(), pageTitle);
}

void PageSession::didFailNavigation(TavroWebView& view, const NavigationRef& navigation, const LoadError& error)
{
    if (&view != webView().get())
        return;
    // Only the navigation still in flight has a move to end; the failure is shown either way.
    if (navigation && navigation == inFlightNavigation_)
        endMove(std::nullopt, navigation, false);
    showLoadFailure(error);
}

// An ignorable error changes nothing at all. For others the address comes from the error, then the
// web view, then the tab, so the failure has something to show and reload when the error names no
// address.
void PageSession::showLoadFailure(const LoadError& error)
{
    if (isIgnorableLoadError(error))
        return;
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    revealFreshWebView();
    std::optional<Url> address = error.failingURL;
    if (!address && webView())
        address = webView()->url();
    if (!address)
        address = tab_->url();
    failure.set(TabLoadFailure { TabLoadFailure::messageFor(error), address });
}

void PageSession::didFailProvisionalNavigation(TavroWebView& view, const NavigationRef& navigation, const LoadError& error)
{
    if (&view != webView().get())
        return;
    const std::optional<Url>& failing = error.failingURL;
    // Both answers are taken before the steps below clear what is known about this navigation. The
    // guard's action is only decided here and carried out last.
    auto again = takeLoadAgain(navigation, failing);
    auto action = personsLoadFailed(navigation, error);
    if (isStoppedMove(navigation, failing))
        stoppedByAWindow_.reset();
    namedLoad_.noteFailed(failing);
    dropNamedAddressOnFailure(navigation);
    forgetAskerOnFailure(failing, navigation);
    applyContentBlockingForNavigation(failing, navigation);
    // A load about to be tried again shows no failure. Otherwise the HTTPS attempt gets the first
    // chance to handle the error, and the failure is shown only if it declines.
    if (!again) {
        if (!isIgnorableLoadError(error))
            dialogsStartAgainAtCommit_ = false;
        if (!httpsAttemptFailed(error, view.url(), navigation))
            showLoadFailure(error);
    } else {
        loadAgain(*again);
    }
    // Runs after the failure or the retry has been dealt with, so those steps cannot overwrite
    // what the guard's action sets.
    carryOutGuardAction(action);
}

} // namespace tavro
