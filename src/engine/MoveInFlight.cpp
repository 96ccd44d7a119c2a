/*
 * Follows an allowed move from its start to its end and takes the person's input away from it when
 * that input is spent. The standing in flight and the navigation it belongs to are set and cleared
 * together, through references to the session's fields. The named address has its own steps for
 * claim, start and failure, which do nothing until it is issued. Navigations may be null
 * throughout, so each step decides what an unknown one matches.
 */
#include "engine/MoveInFlight.h"

#include "engine/ComparableAddress.h"

#include <chrono>

namespace tavro {

namespace {

// A move decided this recently but not yet started still rides on the input
// that let it through.
constexpr Duration decisionRidesOnInput = std::chrono::seconds(1);

} // namespace

void noteAllowedMoveStarted(MoveInFlight move, const NavigationRef& navigation)
{
    auto& allowed = move.allowedMove;
    // The flag outlives the end of a move that is kept, so a repeated start cannot put its
    // standing back in flight.
    if (!allowed || allowed->hasStarted)
        return;
    if (allowed->navigation && allowed->navigation != navigation)
        return;
    allowed->hasStarted = true;
    move.activity.inFlight = allowed->standing;
    move.inFlightNavigation = navigation;
}

std::optional<MoveStanding> allowedMoveFor(const std::optional<MoveStanding>& allowed, const NavigationRef& navigation)
{
    if (!allowed || !allowed->hasStarted)
        return std::nullopt;
    // An unknown navigation on either side counts as a match; only two known, different ones rule
    // the move out.
    if (!allowed->navigation || !navigation || allowed->navigation == navigation)
        return allowed;
    return std::nullopt;
}

void endMove(MoveInFlight move, const std::optional<Url>& address, const NavigationRef& navigation, bool forget)
{
    auto& allowed = move.allowedMove;
    bool endsInFlight;
    // When either navigation is unknown, the flight ends unless the given address differs from the
    // allowed move's; with no address or no allowed move it ends too.
    if (!navigation || !move.inFlightNavigation)
        endsInFlight = !(address && allowed && !isSameComparableAddress(*address, allowed->url));
    else
        endsInFlight = navigation == move.inFlightNavigation;
    if (endsInFlight) {
        move.activity.inFlight.reset();
        move.inFlightNavigation.reset();
    }

    // The allowed move is matched separately from the flight, so one can end while the other
    // stays.
    if (!allowed)
        return;
    if (navigation && allowed->navigation) {
        if (navigation != allowed->navigation)
            return;
    } else if (address && !isSameComparableAddress(*address, allowed->url)) {
        return;
    }
    if (forget)
        allowed.reset();
    else
        allowed->isUnderWay = false;
}

std::optional<MoveStanding> standingOfNamedLoad(const std::optional<MoveStanding>& namedLoadStanding,
    const NavigationAskers& askers)
{
    if (!namedLoadStanding || !askers.issued || !isSameComparableAddress(askers.issued->url, namedLoadStanding->url))
        return std::nullopt;
    return namedLoadStanding;
}

SpentInput spendInput(MoveInFlight move, std::optional<MoveStanding>& namedLoadStanding,
    const NavigationAskers& askers, std::optional<StoppedMove>& stoppedByAWindow, Duration now)
{
    SpentInput spent;
    move.activity.inputSpent = true;
    move.activity.spentAt = now;

    // `named` is a copy, so the lowered standing is written to the caller's record; a refused load
    // keeps its record here and only its address is reported.
    if (auto named = standingOfNamedLoad(namedLoadStanding, askers)) {
        if (!named->withoutInput)
            spent.refusedNamedLoad = named->url;
        else
            namedLoadStanding->standing = *named->withoutInput;
    }

    auto& allowed = move.allowedMove;
    if (!allowed || !allowed->isUnderWay)
        return spent;
    // An unstarted move decided at 10 s still rides on the input at 11 s but not at 11.5 s. Once
    // started, it rides however old the decision is.
    bool ridesOnInput = allowed->hasStarted || (allowed->decidedAt && now - *allowed->decidedAt <= decisionRidesOnInput);
    if (!ridesOnInput)
        return spent;
    if (!allowed->withoutInput) {
        // Copied out first, because resetting `allowed` destroys the navigation and address that
        // the caller still needs.
        StoppedMove stopped { allowed->navigation, allowed->url };
        move.activity.inFlight.reset();
        move.inFlightNavigation.reset();
        allowed.reset();
        stoppedByAWindow = stopped;
        spent.stoppedMove = std::move(stopped);
        return spent;
    }
    // An unstarted move may have nothing in flight yet; it picks up the lowered standing, set
    // below, when it starts.
    if (move.activity.inFlight)
        move.activity.inFlight = allowed->withoutInput;
    allowed->standing = *allowed->withoutInput;
    return spent;
}

bool claimNamedAddress(std::optional<NamedAddress>& named, bool isTheNamedLoad, const NavigationRef& navigation)
{
    if (!named || !named->isIssued)
        return false;
    if (isTheNamedLoad) {
        // A null navigation must not erase one already known.
        if (navigation)
            named->navigation = navigation;
        return false;
    }
    named.reset();
    return true;
}

void noteNamedAddressStarted(std::optional<NamedAddress>& named, const NavigationRef& navigation)
{
    if (!named || !named->isIssued)
        return;
    // With no navigation recorded yet, the first one to start is adopted as the named load's own.
    if (named->navigation && named->navigation != navigation) {
        named.reset();
        return;
    }
    named->navigation = navigation;
    named->hasStarted = true;
}

void dropNamedAddressOnFailure(std::optional<NamedAddress>& named, const NavigationRef& navigation)
{
    if (!named || !named->isIssued)
        return;
    if (navigation && named->navigation && navigation != named->navigation)
        return;
    named.reset();
}

} // namespace tavro
