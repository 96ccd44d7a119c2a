// Reload, Stop, Back and Forward, the person's page commands. Reload, Back and
// Forward are loads of the person: each begins a new visit and is watched by
// the person's-load guard. A reload is not always the web view's own reload:
// the session picks a plan from what the web view shows, what its history
// holds and what failed. Also: issuing the person's load again after a page
// stopped it, and noticing a web view left with nothing to show.
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/MatchingBackForwardItem.h"
#include "engine/RetiredWebView.h"
#include "engine/TavroWebView.h"

namespace tavro {

namespace {
constexpr auto addressLoadTimeout = std::chrono::seconds(60);

// A missing address equals nothing, not even another missing one, so two empty values do not count
// as the same page.
bool sameAddress(const std::optional<Url>& a, const std::optional<Url>& b)
{
    return a && b && comparableAddress(*a) == comparableAddress(*b);
}
}

// A page command must not act on a web view in the middle of a swap. Depending on its state, the
// new view is revealed, or the retired one is brought back and the person's load then ended as
// stopped. Callers do this first because the web view may be a different one afterwards.
void PageSession::settleSwapForCommand()
{
    switch (swap_.forCommand()) {
    case WebViewSwap::Settling::none:
        return;
    case WebViewSwap::Settling::reveal:
        revealFreshWebView();
        return;
    case WebViewSwap::Settling::returnToRetired:
        returnToRetiredWebView();
        endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::watch);
        return;
    }
}

void PageSession::reload()
{
    settleSwapForCommand();
    // The failed address is read before the failure is cleared, as the plan needs it to retry the
    // load that went wrong.
    std::optional<Url> failed;
    if (auto shown = failure.get())
        failed = shown->url;
    failure.set(std::nullopt);
    resetNavigationState();
    clearVisitState();
    clearInsecureWarning();
    // Making the web view takes the place of the reload, so there is no plan to carry out.
    if (!webView()) {
        ensureWebView(DownloadAsker::person());
        return;
    }
    auto plan = makeReloadPlan(*webView(), failed);
    // The guard gets the address the plan is expected to reach. It stays empty when there is
    // nothing to reload.
    std::optional<Url> destination;
    switch (plan.type) {
    case ReloadPlan::Type::inPlace:
    case ReloadPlan::Type::byAddress:
        destination = plan.address;
        break;
    case ReloadPlan::Type::toItem:
        destination = plan.shown;
        break;
    case ReloadPlan::Type::nothing:
        break;
    }
    // The guard is replaced before the web view is asked for anything, so it is already watching
    // when the first events of the load arrive. The navigation reference is added once the call
    // has returned it.
    replacePersonsLoad(PersonsLoadGuard::Kind::reload(), std::nullopt, DownloadAsker::person(), destination, std::nullopt);
    notePersonsLoadIssued(carryOutReloadPlan(plan, *webView()));
}

// Chooses by what is certain. A committed page that matches its history item is reloaded in place;
// if the view shows A while the current item says B, the plan goes to an item for A, or loads A by
// address if no item matches. With nothing committed, or no current item, the failed address comes
// first and the fallback second.
PageSession::ReloadPlan PageSession::makeReloadPlan(TavroWebView& view, const std::optional<Url>& failed)
{
    auto current = view.currentItem();
    if (swap_.hasCommitted()) {
        auto shown = view.url();
        if (!view.isLoading() && shown && current && !sameAddress(shown, current->url())) {
            if (auto item = backForwardItemMatching(*shown, view))
                return ReloadPlan::toItem(*item, *shown);
            return ReloadPlan::byAddress(*shown, DownloadAsker::person());
        }
        if (current)
            return ReloadPlan::inPlace(current->url(), DownloadAsker::person());
    }
    // An unfinished load keeps the asker it had, so reloading it does not turn a page's request
    // into the person's.
    std::optional<DownloadAsker> asker = askers_.unfinished ? askers_.unfinished->asker : DownloadAsker::person();
    // Without an address in the view, the tab's is used. Otherwise reloadsWith_ goes before
    // openedWith_.
    std::optional<Url> fallback = !view.url() ? tab_->url() : (reloadsWith_ ? reloadsWith_ : openedWith_);
    if (failed)
        return ReloadPlan::byAddress(*failed, asker);
    if (fallback)
        return ReloadPlan::byAddress(*fallback, asker);
    if (swap_.hasCommitted())
        return ReloadPlan::inPlace(view.url(), asker);
    if (current && current->url())
        return ReloadPlan::byAddress(*current->url(), asker);
    return ReloadPlan::nothing();
}

// Passes the reference through unchanged, null included, so callers can name, store and return in
// one expression. The address has to be named before this is called.
NavigationRef PageSession::storeNamedNavigation(NavigationRef navigation)
{
    namedLoad_.storeNavigation(navigation);
    refreshShownAddress();
    return navigation;
}

// The asker and the named address are set before the web view is told to load, because the policy
// decision compares the proposed action with askers_.issued.
NavigationRef PageSession::carryOutReloadPlan(const ReloadPlan& plan, TavroWebView& view)
{
    switch (plan.type) {
    case ReloadPlan::Type::inPlace:
        askers_.noteIssued(plan.address, plan.asker);
        namedLoad_.name(plan.address, clock(), true, true);
        return storeNamedNavigation(view.reload());
    case ReloadPlan::Type::toItem:
        askers_.issued = NavigationAskers::Issued { *plan.shown, DownloadAsker::person() };
        namedLoad_.name(plan.shown, clock(), true, true);
        return storeNamedNavigation(view.goToBackForwardItem(*plan.item));
    case ReloadPlan::Type::byAddress:
        return issueAddressLoad(URLRequest { *plan.address, "GET", false, addressLoadTimeout }, plan.asker, false);
    case ReloadPlan::Type::nothing:
        return nullptr;
    }
    return nullptr;
}

NavigationRef PageSession::issueAddressLoad(const URLRequest& request, const std::optional<DownloadAsker>& asker,
    bool askerIsThePerson)
{
    // With askerIsThePerson set, the asker argument is not used.
    if (askerIsThePerson)
        askers_.issued = NavigationAskers::Issued { request.url, DownloadAsker::person() };
    else
        askers_.noteIssued(request.url, asker);
    namedLoad_.name(request.url, clock(), true);
    namedLoad_.forgetStanding();
    showsOnlyThePageOnScreen_ = false;
    // Without a web view the address stays named but is not marked as issued, and the null result
    // tells the caller that no load began.
    if (!webView())
        return nullptr;
    namedLoad_.noteIssued();
    auto navigation = storeNamedNavigation(webView()->loadRequest(request));
    loadingAsRead.set(webView()->isLoading());
    return navigation;
}

std::optional<BackForwardItem> PageSession::backForwardItemMatching(const Url& shown, TavroWebView& view) const
{
    auto back = view.backList();
    auto forward = view.forwardList();
    std::vector<bool> backMatches, forwardMatches;
    for (auto& item : back)
        backMatches.push_back(sameAddress(item.url(), shown));
    for (auto& item : forward)
        forwardMatches.push_back(sameAddress(item.url(), shown));
    // When two items share an address, the one last on screen is the hint for choosing between
    // them. If it is third in the back list, the hint is index 2 on the back side; if it is in
    // neither list, the side stays none and the 0 means nothing.
    int preferredIndex = 0;
    BackForwardSide preferredSide = BackForwardSide::none;
    if (const auto& itemOnScreen = swap_.itemOnScreen()) {
        if (auto it = std::find(back.begin(), back.end(), *itemOnScreen); it != back.end()) {
            preferredIndex = int(it - back.begin());
            preferredSide = BackForwardSide::back;
        } else if (auto it = std::find(forward.begin(), forward.end(), *itemOnScreen); it != forward.end()) {
            preferredIndex = int(it - forward.begin());
            preferredSide = BackForwardSide::forward;
        }
    }
    // The match lists are in the same order as back and forward, so the chosen index can be used
    // on those lists directly.
    auto choice = matchingBackForwardItem(backMatches, forwardMatches, preferredIndex, preferredSide);
    switch (choice.side) {
    case BackForwardSide::back:
        return back[size_t(choice.index)];
    case BackForwardSide::forward:
        return forward[size_t(choice.index)];
    case BackForwardSide::none:
        return std::nullopt;
    }
    return std::nullopt;
}

void PageSession::issuePersonsLoadAgain(const PersonsLoadGuard::Kind& kind)
{
    if (!webView()) {
        endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::watch);
        return;
    }
    failure.set(std::nullopt);
    // The policy decision reads this flag: if the load issued here turns out to send a form, it
    // can be dropped instead of the form being sent a second time.
    personsLoad_.issuedByTavro = true;
    NavigationRef navigation;
    switch (kind.type) {
    case PersonsLoadGuard::Kind::Type::address: {
        // The person's original request is used again when the guard kept one; a plain GET is
        // built only without it.
        auto request = personsLoad_.request ? *personsLoad_.request : URLRequest { *kind.url, "GET", false, addressLoadTimeout };
        navigation = issueAddressLoad(request, personsLoad_.asker, false);
        break;
    }
    case PersonsLoadGuard::Kind::Type::historyItem:
        // The item is loaded by its address, with the person as asker, and not through the history
        // list.
        navigation = issueAddressLoad(URLRequest { *kind.url, "GET", false, addressLoadTimeout }, std::nullopt, true);
        break;
    case PersonsLoadGuard::Kind::Type::reload:
        // Once a fresh web view has been used, a known destination is loaded by address. Otherwise
        // a new plan is made from the web view as it is now, with the destination standing in as
        // the failed address.
        if (personsLoad_.watch.freshWebViewsSoFar > 0 && personsLoad_.destination)
            navigation = issueAddressLoad(URLRequest { *personsLoad_.destination, "GET", false, addressLoadTimeout }, std::nullopt, true);
        else
            navigation = carryOutReloadPlan(makeReloadPlan(*webView(), personsLoad_.destination), *webView());
        break;
    case PersonsLoadGuard::Kind::Type::back:
    case PersonsLoadGuard::Kind::Type::forward:
        // History cannot be walked while its restore is pending, so the load is held and this
        // returns without noting it as issued.
        if (swap_.restoreIsPending()) {
            holdPersonsLoad();
            return;
        }
        navigation = goBackOrForwardAgain(kind.type == PersonsLoadGuard::Kind::Type::back, *webView());
        break;
    }
    notePersonsLoadIssued(navigation);
}

// Looks for the exact item first and for its address second. The current item heads the
// candidates, so it wins over a list item with the same address. Null means no target was found
// and nothing was issued.
NavigationRef PageSession::goBackOrForwardAgain(bool back, TavroWebView& view)
{
    std::vector<BackForwardItem> candidates;
    if (auto current = view.currentItem())
        candidates.push_back(*current);
    auto side = back ? view.backList() : view.forwardList();
    candidates.insert(candidates.end(), side.begin(), side.end());

    std::optional<BackForwardItem> taken;
    if (personsLoad_.item && std::find(candidates.begin(), candidates.end(), *personsLoad_.item) != candidates.end())
        taken = personsLoad_.item;
    if (!taken) {
        if (!personsLoad_.destination)
            return nullptr;
        for (auto& candidate : candidates) {
            if (sameAddress(candidate.url(), personsLoad_.destination)) {
                taken = candidate;
                break;
            }
        }
        if (!taken)
            return nullptr;
    }
    // The guard now remembers the item really used, so a further attempt starts from it even if
    // this one was found by address.
    personsLoad_.item = taken;
    auto address = taken->url();
    if (address)
        askers_.issued = NavigationAskers::Issued { *address, DownloadAsker::person() };
    namedLoad_.name(address, clock(), true, true);
    return storeNamedNavigation(view.goToBackForwardItem(*taken));
}

void PageSession::goBack()
{
    goBackOrForward(true);
}

void PageSession::goForward()
{
    goBackOrForward(false);
}

void PageSession::goBackOrForward(bool back)
{
    // Read before the resets below, which could clear the state it depends on. Back from a failure
    // goes to the page beneath it and not one step further.
    auto before = back ? pageUnderFailure() : std::nullopt;
    resetNavigationState();
    clearVisitState();
    clearInsecureWarning();
    std::optional<BackForwardItem> target = before;
    if (webView() && !target) {
        auto side = back ? webView()->backList() : webView()->forwardList();
        // The front of either list is taken as the nearest step in that direction.
        if (!side.empty())
            target = side.front();
    }
    std::optional<Url> address = target ? target->url() : std::nullopt;
    replacePersonsLoad(back ? PersonsLoadGuard::Kind::back() : PersonsLoadGuard::Kind::forward(), std::nullopt,
        DownloadAsker::person(), address, target);
    if (address) {
        // Without an address there is nothing to compare the coming action with. An older issued
        // record from the person or the page is then removed, so it cannot be mistaken for this
        // move; one from another kind of asker stays.
        askers_.issued = NavigationAskers::Issued { *address, DownloadAsker::person() };
    } else if (askers_.issued && askers_.issued->asker
        && (askers_.issued->asker->kind == DownloadAsker::Kind::person || askers_.issued->asker->kind == DownloadAsker::Kind::page)) {
        askers_.issued.reset();
    }
    namedLoad_.name(address, clock(), true, true);
    NavigationRef navigation;
    if (webView()) {
        if (target)
            navigation = webView()->goToBackForwardItem(*target);
        // The web view's own command is the fallback, both when no target was found and when going
        // to the target gave no navigation.
        if (!navigation)
            navigation = back ? webView()->goBack() : webView()->goForward();
    }
    notePersonsLoadIssued(storeNamedNavigation(navigation));
}

// Does nothing while a fraud warning is up. Otherwise the swap is settled and the guard ended
// before the web view stops, so the guard does not take the stop for a page's interference and
// issue the load again.
void PageSession::stopLoading()
{
    if (fraudWarning.get().isUp)
        return;
    settleSwapForCommand();
    endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::watch);
    personsLoad_.watch.formWasStopped = false;
    dialogsStartAgainAtCommit_ = false;
    resetNavigationState();
    clearInsecureWarning();
    if (webView())
        webView()->stopLoading();
    // Set directly, so the shown state does not wait for the web view to report that it stopped.
    loadingAsRead.set(false);
    refreshShownAddress();
}

void PageSession::checkForNothingToShow()
{
    if (!personsLoad_.isWatching())
        watchFreshWebView();
    // A current item or an earlier shown page means there is something to show. Past this point
    // the host is told at most once while hasToldNothingToShow_ stays set.
    if (!webView() || webView()->currentItem() || swap_.showedAPageBefore())
        return;
    if (hasToldNothingToShow_)
        return;
    hasToldNothingToShow_ = true;
    // Everything is checked again when the task runs, because a load may have begun by then. A
    // replaced web view, a new generation of the named load or a history item each cancels the
    // notice. A destroyed web view locks to null and so cannot match the present one.
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    std::weak_ptr<TavroWebView> remembered = webView();
    int generation = namedLoad_.generation();
    scheduleOnMainLoop(Duration::zero(), [weakSelf, remembered, generation] {
        auto self = weakSelf.lock();
        if (!self || !self->webView() || self->webView() != remembered.lock() || self->namedLoad_.generation() != generation
            || self->webView()->currentItem() || self->swap_.showedAPageBefore())
            return;
        if (auto owner = self->host_.lock())
            owner->sessionShowsNothing(*self);
    });
}

} // namespace tavro
