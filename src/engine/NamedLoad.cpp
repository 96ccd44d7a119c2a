/*
 * Keeps the named load's shown address, standing and refusal as separate optionals, so one can end
 * without the others. A load is named, then issued, then given its navigation; reports of claim,
 * start and failure go to the shared functions, which act only on an issued address. Standings and
 * refusals match by comparable address, not by exact URL.
 */
#include "engine/NamedLoad.h"

#include "engine/ComparableAddress.h"
#include "engine/MoveInFlight.h"

namespace tavro {

void NamedLoad::name(std::optional<Url> shown, Duration at, bool isThePersonsOwn, bool issued)
{
    givenAt_ = at;
    isThePersonsOwn_ = isThePersonsOwn;
    // Starts with no navigation and not started, so nothing from the previous load carries over.
    // The generation does not move here; nextGeneration and forget do that.
    address_ = NamedAddress { std::move(shown), nullptr, issued, false };
}

void NamedLoad::nameUnshown(Duration at, bool isThePersonsOwn)
{
    givenAt_ = at;
    isThePersonsOwn_ = isThePersonsOwn;
    address_.reset();
}

void NamedLoad::noteIssued()
{
    if (address_)
        address_->isIssued = true;
}

void NamedLoad::storeNavigation(const NavigationRef& navigation)
{
    if (!address_)
        return;
    if (navigation)
        address_->navigation = navigation;
    else
        address_.reset();
}

void NamedLoad::setStanding(const Url& address, Standing standing, std::optional<Standing> withoutInput)
{
    // With no record, judgeMove takes a named load as the person's in both of its runs, so this
    // record would change nothing. The reset also removes an older one.
    if (standing == Standing::persons && withoutInput == Standing::persons)
        standing_.reset();
    else
        standing_ = MoveStanding { address, standing, false, withoutInput, true, false, nullptr, std::nullopt, false };
}

std::optional<MoveStanding> NamedLoad::standingFor(const std::optional<Url>& issued) const
{
    if (!standing_ || !issued)
        return std::nullopt;
    if (comparableAddress(*issued) != comparableAddress(standing_->url))
        return std::nullopt;
    return standing_;
}

void NamedLoad::refuse(const MoveStanding& standing)
{
    standing_.reset();
    refused_ = standing.url;
}

bool NamedLoad::isAskedAgainForRefused(const Url& address) const
{
    return refused_ && comparableAddress(*refused_) == comparableAddress(address);
}

void NamedLoad::noteFailed(const std::optional<Url>& failing)
{
    // A failure with no address, or with another one, leaves the refusal in place.
    if (refused_ && failing && comparableAddress(*refused_) == comparableAddress(*failing))
        refused_.reset();
}

bool NamedLoad::claim(bool isTheNamedLoad, const NavigationRef& navigation)
{
    return claimNamedAddress(address_, isTheNamedLoad, navigation);
}

void NamedLoad::noteStarted(const NavigationRef& navigation)
{
    noteNamedAddressStarted(address_, navigation);
}

void NamedLoad::dropOnFailure(const NavigationRef& navigation)
{
    dropNamedAddressOnFailure(address_, navigation);
}

void NamedLoad::dropIssuedAddress()
{
    // An address named but not yet issued survives.
    if (isIssued())
        address_.reset();
}

std::optional<Url> NamedLoad::shownAddress(const std::optional<Url>& itemAddress,
    const std::optional<Url>& webViewAddress) const
{
    if (!address_)
        return itemAddress;
    // Until the start is reported, the named address is preferred to the web view's own; a name
    // without an address falls back to the item's.
    if (address_->hasStarted && webViewAddress)
        return webViewAddress;
    return address_->url ? address_->url : itemAddress;
}

void NamedLoad::forget()
{
    // A wait holding the older number now fails its check. The time and owner of the last name
    // survive until clear.
    ++generation_;
    address_.reset();
    standing_.reset();
    refused_.reset();
}

void NamedLoad::clear()
{
    forget();
    givenAt_.reset();
    isThePersonsOwn_ = false;
}

} // namespace tavro
