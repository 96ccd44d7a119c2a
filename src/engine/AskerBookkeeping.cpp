/*
 * Tracks who asked for a navigation and whether a real click stands behind it. An allowed
 * navigation is recorded with its address, later questions compare that record with the remembered
 * click, and the response closes it. As takeResponseAsker() forgets the click,
 * responseFollowsRealClick() has to be asked first.
 */
#include "engine/AskerBookkeeping.h"

#include "engine/ComparableAddress.h"

namespace tavro {

namespace {

bool isPersonOrPage(const std::optional<DownloadAsker>& asker)
{
    return asker && (asker->kind == DownloadAsker::Kind::person || asker->kind == DownloadAsker::Kind::page);
}

} // namespace

void recordNavigationAsker(NavigationAskers& askers, std::optional<Url>& realClickNavigation, const Url& address,
    const std::optional<DownloadAsker>& asker, bool followsRealClick)
{
    askers.record = NavigationAskers::Record { asker, address, true };
    // unfinished holds only an asker that is neither a person nor a page, or the lack of one; a
    // person's or page's navigation clears it.
    if (isPersonOrPage(asker))
        askers.unfinished.reset();
    else
        askers.unfinished = NavigationAskers::Unfinished { asker };
    if (followsRealClick)
        realClickNavigation = address;
    else
        realClickNavigation.reset();
}

bool consumeRealClickThatOpenedIt(std::optional<Url>& realClickThatOpenedIt, const NavigationAskers& askers,
    const Url& address, bool isPersonsClick, bool fromPageFrame)
{
    std::optional<Url> opened = std::move(realClickThatOpenedIt);
    // A moved-from optional still holds a value, so it needs the reset to be used up, even when
    // the answer is false.
    realClickThatOpenedIt.reset();
    if (!fromPageFrame)
        return false;
    if (isPersonsClick)
        return true;
    // Without a click of its own, the navigation must match both the address the click opened and
    // the one last issued.
    return opened && isSameComparableAddress(*opened, address) && askers.issued
        && isSameComparableAddress(askers.issued->url, address);
}

bool isRealClickNavigationInFlight(const std::optional<Url>& realClickNavigation, const NavigationAskers& askers)
{
    return realClickNavigation && askers.record && askers.record->isInFlight
        && isSameComparableAddress(realClickNavigation, askers.record->url);
}

bool responseFollowsRealClick(const std::optional<Url>& realClickNavigation, const NavigationAskers& askers,
    const std::optional<Url>& responseURL)
{
    return realClickNavigation && askers.record && isSameComparableAddress(realClickNavigation, askers.record->url)
        && askers.recordedAsker(responseURL).has_value();
}

std::optional<DownloadAsker> takeResponseAsker(NavigationAskers& askers, std::optional<Url>& realClickNavigation,
    PageActivity& activity, const std::optional<Url>& responseURL)
{
    // Looked up before the fields below are cleared. An issued entry goes only if a person or page
    // asked for it; any other stays.
    auto asker = askers.recordedAsker(responseURL);
    if (askers.issued && isPersonOrPage(askers.issued->asker))
        askers.issued.reset();
    if (askers.record)
        askers.record->isInFlight = false;
    realClickNavigation.reset();
    activity.inFlight.reset();
    return asker;
}

} // namespace tavro
