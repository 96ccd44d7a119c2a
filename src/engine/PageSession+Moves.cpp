// Moves the page makes on its own: the move the rules let through and the
// input it spends, moves held for the person or blocked, and the notes that
// list them. The rules themselves are pure functions (MoveInFlight,
// HeldMoves); this file applies them to the session.
#include "engine/PageSession.h"

#include "engine/HeldMoves.h"
#include "engine/MoveInFlight.h"
#include "engine/TavroWebView.h"

namespace tavro {

// The tavro:: prefix is needed here and in the methods below: inside a member function the bare
// name finds the member itself and hides the free function.
void PageSession::noteAllowedMoveStarted(const NavigationRef& navigation)
{
    tavro::noteAllowedMoveStarted(MoveInFlight { allowedMove_, activity_, inFlightNavigation_ }, navigation);
}

std::optional<MoveStanding> PageSession::allowedMoveFor(const NavigationRef& navigation) const
{
    return tavro::allowedMoveFor(allowedMove_, navigation);
}

void PageSession::endMove(const std::optional<Url>& address, const NavigationRef& navigation, bool forget)
{
    tavro::endMove(MoveInFlight { allowedMove_, activity_, inFlightNavigation_ }, address, navigation, forget);
}

// The rule function decides on a copy of the named load's standing and reports what must stop. A
// named load and a move can each be reported, and each is handled on its own.
void PageSession::spendInput()
{
    auto namedStanding = namedLoad_.standing();
    auto spent = tavro::spendInput(MoveInFlight { allowedMove_, activity_, inFlightNavigation_ }, namedStanding,
        askers_, stoppedByAWindow_, clock());
    // Must be written back before refuseNamedLoad, which asks for the standing again and does
    // nothing if there is none.
    namedLoad_.setStanding(std::move(namedStanding));
    if (spent.refusedNamedLoad) {
        refuseNamedLoad();
        noteBlocked(BlockedItem::Kind::move, *spent.refusedNamedLoad);
    }
    // refuseNamedLoad stops the web view itself; for a move the page made, the stop, the pending
    // upgrade and the end of the navigation are dealt with here.
    if (spent.stoppedMove) {
        if (webView())
            webView()->stopLoading();
        httpsAttempts_.forgetUpgrade(spent.stoppedMove->url);
        noteBlocked(BlockedItem::Kind::move, spent.stoppedMove->url);
        noteNavigationEnded(spent.stoppedMove->url, spent.stoppedMove->navigation);
    }
}

// The shown address is refreshed only when the claim reports success, so other navigations leave
// it as it is.
void PageSession::claimNamedAddress(bool isTheNamedLoad, const NavigationRef& navigation)
{
    if (namedLoad_.claim(isTheNamedLoad, navigation))
        refreshShownAddress();
}

void PageSession::noteNamedAddressStarted(const NavigationRef& navigation)
{
    namedLoad_.noteStarted(navigation);
}

void PageSession::dropNamedAddressOnFailure(const NavigationRef& navigation)
{
    namedLoad_.dropOnFailure(navigation);
}

bool PageSession::isStoppedMove(const NavigationRef& navigation, const std::optional<Url>& address) const
{
    return tavro::isStoppedMove(stoppedByAWindow_, navigation, address);
}

// A blocked item may be listed on another session: the search can follow popup openers, so a
// popup's item can appear with the page that opened it.
void PageSession::noteBlocked(BlockedItem::Kind kind, const Url& address)
{
    // Ends the search with null when the opener is gone or is the session itself, which would
    // otherwise lead it round in a circle.
    std::function<PageSession*(PageSession&)> openerOf = [](PageSession& session) -> PageSession* {
        auto opener = session.popupOpener_.lock();
        return opener && opener.get() != &session ? opener.get() : nullptr;
    };
    PageSession& listing = sessionListingBlockedItems<PageSession>(*this, openerOf);
    auto notes = listing.pageNotes.get();
    notes.noteBlocked(kind, address, PageNotes::blockedLimit);
    listing.pageNotes.assign(std::move(notes));
}

void PageSession::holdOrBlockMove(MoveVerdict verdict, const URLRequest& request, const std::optional<DownloadAsker>& asker)
{
    noteBlocked(BlockedItem::Kind::move, request.url);
    // Read only after noteBlocked has run. A copy taken earlier would lack the new entry, and
    // assigning it back would wipe that entry out.
    auto notes = pageNotes.get();
    holdMove(verdict, request, asker, notes, heldRequest_);
    pageNotes.assign(std::move(notes));
    noteNavigationEnded(std::nullopt, nullptr);
}

void PageSession::stayOnPage()
{
    auto notes = pageNotes.get();
    tavro::stayOnPage(notes, heldRequest_);
    pageNotes.assign(std::move(notes));
}

// Turns the held move into a load of the person's own: old failures and visit state are cleared,
// the person's load is replaced, and the request is named before it goes to the web view.
void PageSession::goToHeldMove()
{
    // Looked up before clearVisitState, which empties both the notes and heldRequest_.
    auto held = heldMoveToFollow(pageNotes.get(), heldRequest_);
    if (!held)
        return;
    failure.set(std::nullopt);
    insecureWarning.set(std::nullopt);
    resetNavigationState();
    clearVisitState();
    reloadsWith_ = held->request.url;
    // Stops a load the session had issued again. In the notIssued and held stages that load isn't
    // with the web view, so there is nothing to stop.
    if (personsLoad_.issuedByTavro && personsLoad_.stage != PersonsLoadStage::notIssued
        && personsLoad_.stage != PersonsLoadStage::held && webView())
        webView()->stopLoading();
    personsLoad_ = personsLoadForHeldMove(*held, personsLoad_.mark, inputsReceived_);
    askers_.noteIssued(held->request.url, held->asker);
    namedLoad_.name(held->request.url, clock(), true);
    // The load now counts as the person's, so a standing left from an earlier named load must not
    // apply to it.
    namedLoad_.forgetStanding();
    showsOnlyThePageOnScreen_ = false;
    NavigationRef navigation;
    if (webView()) {
        namedLoad_.noteIssued();
        navigation = storeNamedNavigation(webView()->loadRequest(held->request));
        loadingAsRead.set(webView()->isLoading());
    }
    // Without a web view this passes a null navigation, and personsLoad_ decides what that means
    // for the load.
    notePersonsLoadIssued(navigation);
}

void PageSession::resetPageNotes(Standing standing, bool isBackForward)
{
    auto notes = pageNotes.get();
    tavro::resetPageNotes(notes, heldRequest_, standing, isBackForward);
    pageNotes.set(std::move(notes));
}

} // namespace tavro
