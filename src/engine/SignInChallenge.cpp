/*
 * Picks one page host to compare the challenge with, letting a proxy's challenge through first.
 */
#include "engine/SignInChallenge.h"

#include "store/HostRules.h"

namespace tavro {

bool SignInChallenge::isForPage(const std::optional<Url>& inFlight, const std::optional<Url>& current) const
{
    if (isProxy)
        return true;
    std::optional<std::string> pageHost;
    // An address without a host, such as about:blank, falls through to the page on screen.
    if (inFlight && inFlight->host() && !inFlight->host()->empty())
        pageHost = inFlight->host();
    else if (current && current->host() && !current->host()->empty())
        pageHost = current->host();
    if (!pageHost)
        return false;
    return hostsAreRelated(host, *pageHost);
}

} // namespace tavro
