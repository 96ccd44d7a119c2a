/*
 * Keeps a held move in two halves, the entry in the page's notes and the request to load, which
 * are set together, cleared together and both needed to follow the move. holdMove fills them,
 * stayOnPage and resetPageNotes empty them, and heldMoveToFollow hands out a copy that outlives
 * such clearing.
 */
#include "engine/HeldMoves.h"

#include "engine/ComparableAddress.h"

namespace tavro {

HoldOutcome holdMove(MoveVerdict verdict, const URLRequest& request, const std::optional<DownloadAsker>& asker,
    PageNotes& notes, std::optional<HeldRequest>& heldRequest)
{
    if (verdict != MoveVerdict::held || notes.choseStay)
        return HoldOutcome::listed;
    // Returning before the assignments leaves an older held move in place.
    if (requestSendsAForm(request))
        return HoldOutcome::formListedOnly;
    notes.heldMove = HeldMove { Uuid::random(), request.url };
    heldRequest = HeldRequest { request, asker };
    return HoldOutcome::held;
}

void stayOnPage(PageNotes& notes, std::optional<HeldRequest>& heldRequest)
{
    notes.heldMove.reset();
    notes.choseStay = true;
    heldRequest.reset();
}

std::optional<HeldRequest> heldMoveToFollow(const PageNotes& notes, const std::optional<HeldRequest>& heldRequest)
{
    if (!notes.heldMove || !heldRequest)
        return std::nullopt;
    return heldRequest;
}

PersonsLoad personsLoadForHeldMove(const HeldRequest& held, int previousMark, int inputsReceived)
{
    PersonsLoad load = PersonsLoad::begin(PersonsLoadGuard::Kind::address(held.request.url), held.request,
        previousMark, inputsReceived);
    load.asker = held.asker;
    load.destination = held.request.url;
    return load;
}

void resetPageNotes(PageNotes& notes, std::optional<HeldRequest>& heldRequest, Standing standing, bool isBackForward)
{
    notes.heldMove.reset();
    // A history step empties the list but leaves the choice to stay; only a load with the person's
    // standing lifts that.
    if (standing == Standing::persons || isBackForward) {
        notes.blocked.clear();
        notes.blockedCount = 0;
        if (standing == Standing::persons)
            notes.choseStay = false;
    }
    heldRequest.reset();
}

bool isStoppedMove(const std::optional<StoppedMove>& stopped, const NavigationRef& navigation,
    const std::optional<Url>& address)
{
    if (!stopped)
        return false;
    // When both navigations are known they alone decide, even if the addresses match; the address
    // is compared only when one is missing.
    if (navigation && stopped->navigation)
        return navigation == stopped->navigation;
    return address && isSameComparableAddress(*address, stopped->url);
}

} // namespace tavro
