/*
 * Chooses between allowing a plain HTTP navigation, trying it over HTTPS and warning, and tracks
 * the single HTTPS attempt that may be pending. Choosing a step changes nothing; the pending
 * attempt is matched to navigations, handed on to a newer one, and dropped once it has succeeded
 * or is given up.
 */
#include "engine/HTTPSAttempts.h"

#include "engine/ComparableAddress.h"
#include "engine/HTTPSUpgrade.h"

namespace tavro {

InsecureNavigationStep HTTPSAttempts::stepFor(const Url& address, bool isGET, bool warningShown,
    const InsecureHosts& insecureHosts) const
{
    if (warningShown)
        return InsecureNavigationStep::ignore();
    auto host = plainHTTPHost(address);
    if (!host || insecureHosts.isAllowed(*host))
        return InsecureNavigationStep::allow();
    // The same host failed over HTTPS a moment ago: trying again would loop.
    if (pending_ && pending_->original.host == *host)
        return InsecureNavigationStep::warn(address);
    // Once the tries since the person last acted reach perAction, or when the request is not a
    // GET, the answer falls through to the warning.
    if (isGET && triesSincePersonActed_ < perAction) {
        if (auto upgrade = httpsUpgrade(address))
            return InsecureNavigationStep::tryHTTPS(address, *upgrade);
    }
    return InsecureNavigationStep::warn(address);
}

bool HTTPSAttempts::owns(const NavigationRef& navigation, const std::optional<Url>& failing) const
{
    if (!pending_)
        return false;
    // The null check keeps an absent navigation from matching an attempt whose own reference is
    // null.
    return (navigation && pending_->navigation == navigation) || pending_->original.isHTTPSAddressOfItsHost(failing);
}

void HTTPSAttempts::carry(const NavigationRef& fresh, const NavigationRef& old)
{
    if (old && pending_ && pending_->navigation == old)
        pending_->navigation = fresh;
}

void HTTPSAttempts::settle(const std::optional<Url>& address)
{
    if (!pending_ || !address || address->scheme() != "https")
        return;
    // Only the host is compared, so an HTTPS address with another path on that host also ends the
    // attempt.
    if (comparableHost(*address) == pending_->original.host)
        pending_.reset();
}

void HTTPSAttempts::forgetUpgrade(const Url& address)
{
    if (pending_ && comparableAddress(pending_->upgrade) == comparableAddress(address))
        pending_.reset();
}

} // namespace tavro
