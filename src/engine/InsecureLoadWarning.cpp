/*
 * Matches on scheme and host alone, so another path or port of the same host still counts.
 */
#include "engine/InsecureLoadWarning.h"

#include "engine/HTTPSUpgrade.h"

namespace tavro {

bool InsecureLoadWarning::isHTTPSAddressOfItsHost(const std::optional<Url>& address) const
{
    if (!address || address->scheme() != "https")
        return false;
    auto addressHost = comparableHost(*address);
    return addressHost && *addressHost == host;
}

} // namespace tavro
