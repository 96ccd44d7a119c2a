// Who asked for each main-frame navigation: the policy records the asker of
// every navigation it lets through, so that a response or a download that
// follows can be judged by whose it is.
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/TavroWebView.h"

namespace tavro {

namespace {
// Two missing addresses do not match: both must be present, and it is their comparable forms that
// are compared, not the strings as given.
bool sameAddress(const std::optional<Url>& a, const std::optional<Url>& b)
{
    return a && b && comparableAddress(*a) == comparableAddress(*b);
}

bool isPersonOrPage(const std::optional<DownloadAsker>& asker)
{
    return asker && (asker->kind == DownloadAsker::Kind::person || asker->kind == DownloadAsker::Kind::page);
}
}

void PageSession::recordNavigationAsker(const Url& address, const std::optional<DownloadAsker>& asker, bool followsARealClick)
{
    // The record starts out in flight; takeResponseAsker clears that flag when the response
    // arrives.
    askers_.record = NavigationAskers::Record { asker, address, true };
    // An asker of another kind, or none at all, is also kept as unfinished; a navigation by the
    // person or the page clears that entry.
    if (isPersonOrPage(asker))
        askers_.unfinished.reset();
    else
        askers_.unfinished = NavigationAskers::Unfinished { asker };
    // The mark describes the latest recorded navigation only, so one without a click wipes the
    // mark of an earlier one.
    if (followsARealClick)
        realClickNavigation_ = address;
    else
        realClickNavigation_.reset();
}

bool PageSession::consumeRealClickThatOpenedIt(const Url& address, bool isThePersonsClick, bool fromThePagesFrame)
{
    // The remembered address is good for one question: it is emptied here even when the answer
    // turns out to be false.
    auto remembered = std::exchange(realClickThatOpenedIt_, std::nullopt);
    if (!fromThePagesFrame)
        return false;
    if (isThePersonsClick)
        return true;
    // Without a click of its own, the navigation must match both the remembered address and the
    // one last issued.
    return sameAddress(remembered, address) && askers_.issued && sameAddress(askers_.issued->url, address);
}

bool PageSession::isRealClickNavigationInFlight() const
{
    return realClickNavigation_ && askers_.record && askers_.record->isInFlight
        && sameAddress(askers_.record->url, realClickNavigation_);
}

bool PageSession::responseFollowsRealClick(const std::optional<Url>& address) const
{
    // Unlike isRealClickNavigationInFlight, this does not need the record to be in flight, but the
    // response's address must have a recorded asker.
    return realClickNavigation_ && askers_.record && sameAddress(askers_.record->url, realClickNavigation_)
        && askers_.recordedAsker(address).has_value();
}

std::optional<DownloadAsker> PageSession::takeResponseAsker(const std::optional<Url>& address)
{
    // The asker is read first, because the lines below clear the state that belongs to the
    // navigation.
    auto asker = askers_.recordedAsker(address);
    if (askers_.issued && isPersonOrPage(askers_.issued->asker))
        askers_.issued.reset();
    if (askers_.record)
        askers_.record->isInFlight = false;
    realClickNavigation_.reset();
    activity_.inFlight.reset();
    return asker;
}

void PageSession::forgetAskerOnFailure(const std::optional<Url>& address, const NavigationRef& navigation)
{
    restoreMark_.reset();
    askers_.noteFinished(address);
    // A failure of some other address leaves the click's mark in place.
    if (address && realClickNavigation_ && sameAddress(address, realClickNavigation_))
        realClickNavigation_.reset();
    endMove(address, navigation, false);
}

} // namespace tavro
