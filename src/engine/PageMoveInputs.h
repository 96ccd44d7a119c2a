// The page session's inputs to the page-move rule, each a small rule over
// session fields the session passes in. Three of them use up a one-shot mark
// they are given: the restore mark and the seeded standing (and the test flag
// that continues the move in flight).
#pragma once

#include "engine/NavigationAskers.h"
#include "engine/NavigationFacts.h"
#include "engine/PageActivity.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <optional>
#include <set>
#include <string>

namespace tavro {

struct SitePermissionStore;

// A frame is this page's main frame when it is a main frame of the session's
// own web view, or while the session still stands in for its opener's page.
bool isThisPagesMainFrame(bool isMainFrame, bool isInSessionsWebView, bool hasInheritedPageHost);

// Whether a decision continues the move in flight (a redirect or a scripted
// follow-up of it). The engine gives no identity to the navigation an action
// belongs to, so this is judged from the action: a click never continues; a
// main-frame step continues unless it is the session's own issued load; a
// subframe's step continues. `continuesForTesting` is used up.
bool continuesMoveInFlight(const PageActivity&, const NavigationFacts&,
    const std::optional<NavigationAskers::Issued>&, bool& continuesForTesting);

// Uses up the restore mark: whether it named this address.
bool takeRestoreMark(std::optional<Url>& restoreMark, const Url&);

// Whether the standing seeded into a window opened on fresh input still
// holds (for 5 s). The first real web address uses it up; a non-web step
// before the real page keeps it.
bool takeSeededStanding(std::optional<Duration>& seededAt, const Url& addressAsLoaded, Duration now);

// The session's issued load names this address, and was named within 5 s.
bool wasNamedRecently(const NavigationAskers&, const std::optional<Duration>& nameGivenAt, const Url&, Duration now);

// The host of the page on screen: that of the web view's current item, else
// the last committed page's.
std::optional<std::string> currentPageHost(const std::optional<Url>& currentItemURL,
    const std::optional<std::string>& lastPageHost);

// The site has its pop-ups and redirects allowed. Never for a session without
// host or page host, nor for a private one. `permissions` is null when the
// session's host went away.
bool siteAllowsPopups(const SitePermissionStore* permissions, const std::optional<std::string>& pageHost,
    bool isPrivate);

// The address as the rules should judge it: schemes that tests serve
// themselves count as https.
Url addressAsLoaded(const Url&, const std::set<std::string>& testSchemes);

// A link or other step to a fragment of the page on screen.
bool isFragmentMoveOnSamePage(const NavigationFacts&, const std::optional<Url>& currentItemURL);

} // namespace tavro
