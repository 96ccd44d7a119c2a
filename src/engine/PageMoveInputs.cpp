/*
 * Answers small yes-or-no and lookup questions about a navigation step from values the caller
 * passes in, and keeps no state between calls. The one-shot marks come in by reference and are
 * cleared here, so asking twice about one step can give two answers: ask once and keep the result.
 * Time limits compare the caller's `now` with an earlier reading, so both must come from the same
 * clock.
 */
#include "engine/PageMoveInputs.h"

#include "engine/ComparableAddress.h"
#include "engine/EffectiveHost.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"

#include <chrono>

namespace tavro {

namespace {

constexpr Duration seedLasts = std::chrono::seconds(5);
constexpr Duration nameLasts = std::chrono::seconds(5);

} // namespace

bool isThisPagesMainFrame(bool isMainFrame, bool isInSessionsWebView, bool hasInheritedPageHost)
{
    if (!isMainFrame)
        return false;
    return isInSessionsWebView || hasInheritedPageHost;
}

bool continuesMoveInFlight(const PageActivity& activity, const NavigationFacts& facts,
    const std::optional<NavigationAskers::Issued>& issued, bool& continuesForTesting)
{
    if (!activity.inFlight)
        return false;
    // With no move in flight the return above leaves this flag set for a later call.
    if (continuesForTesting) {
        continuesForTesting = false;
        return true;
    }
    if (isLinkOrForm(facts.kind) && !facts.scripted)
        return false;
    // With nothing issued, a main-frame step that gets this far continues the move.
    if (facts.sourceIsMainFrame)
        return !(issued && isSameComparableAddress(issued->url, facts.url));
    return true;
}

bool takeRestoreMark(std::optional<Url>& restoreMark, const Url& address)
{
    if (!restoreMark)
        return false;
    // Cleared before the comparison, so a step to another address uses the mark up too.
    Url mark = std::move(*restoreMark);
    restoreMark.reset();
    return isSameComparableAddress(mark, address);
}

bool takeSeededStanding(std::optional<Duration>& seededAt, const Url& addressAsLoaded, Duration now)
{
    if (!seededAt)
        return false;
    // The limit is inclusive: seeded at 10 s, the mark still holds at 15 s and is dropped at 16 s.
    if (now - *seededAt > seedLasts) {
        seededAt.reset();
        return false;
    }
    auto host = addressAsLoaded.host();
    // The step that clears the mark still gets true; the next one gets false.
    if (addressAsLoaded.isHTTPOrHTTPS() && host && !host->empty())
        seededAt.reset();
    return true;
}

bool wasNamedRecently(const NavigationAskers& askers, const std::optional<Duration>& nameGivenAt, const Url& address,
    Duration now)
{
    return askers.issued && isSameComparableAddress(askers.issued->url, address) && nameGivenAt
        && now - *nameGivenAt <= nameLasts;
}

std::optional<std::string> currentPageHost(const std::optional<Url>& currentItemURL,
    const std::optional<std::string>& lastPageHost)
{
    if (auto host = effectiveHost(currentItemURL))
        return host;
    return lastPageHost;
}

bool siteAllowsPopups(const SitePermissionStore* permissions, const std::optional<std::string>& pageHost,
    bool isPrivate)
{
    if (!permissions || !pageHost || isPrivate)
        return false;
    auto key = SiteSettings::storageHost(*permissions, *pageHost);
    return permissions->decision(SitePermissions::Kind::popups, key) == true;
}

Url addressAsLoaded(const Url& address, const std::set<std::string>& testSchemes)
{
    if (!testSchemes.contains(address.scheme()))
        return address;
    // Only the scheme changes; if the parts form no valid address, the original is returned.
    Url::Components parts = address.components();
    parts.scheme = "https";
    return Url::fromComponents(parts).value_or(address);
}

bool isFragmentMoveOnSamePage(const NavigationFacts& facts, const std::optional<Url>& currentItemURL)
{
    if (facts.kind != NavigationKind::linkActivated && facts.kind != NavigationKind::other)
        return false;
    // A step without a fragment is refused even when it names the page on screen.
    if (!facts.url.fragment() || !currentItemURL)
        return false;
    return isSameComparableAddress(*currentItemURL, facts.url);
}

} // namespace tavro
