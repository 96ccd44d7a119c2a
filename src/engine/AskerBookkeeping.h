// The page session's bookkeeping around its navigation askers: recording who
// asked for an allowed navigation, and telling whether a navigation or a
// response follows a real click of the person. Each takes the session fields
// it reads and changes.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/NavigationAskers.h"
#include "engine/PageActivity.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

// The policy allowed a main-frame navigation asked for by `asker`.
void recordNavigationAsker(NavigationAskers&, std::optional<Url>& realClickNavigation, const Url&,
    const std::optional<DownloadAsker>&, bool followsRealClick);

// Whether a navigation in a tab opened from a real click continues that
// click. Always uses up `realClickThatOpenedIt`.
bool consumeRealClickThatOpenedIt(std::optional<Url>& realClickThatOpenedIt, const NavigationAskers&, const Url&,
    bool isPersonsClick, bool fromPageFrame);

bool isRealClickNavigationInFlight(const std::optional<Url>& realClickNavigation, const NavigationAskers&);

bool responseFollowsRealClick(const std::optional<Url>& realClickNavigation, const NavigationAskers&,
    const std::optional<Url>& responseURL);

// The asker of a main-frame response; the navigation it belongs to is then
// no longer in flight.
std::optional<DownloadAsker> takeResponseAsker(NavigationAskers&, std::optional<Url>& realClickNavigation,
    PageActivity&, const std::optional<Url>& responseURL);

} // namespace tavro
