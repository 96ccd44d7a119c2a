// The host a Library row shows and is searched by: the percent-encoded host
// of the address, or the whole address when it has none, without one leading
// lower-case "www.". Shared by the archive, bookmark and history rows.
#pragma once

#include "platform/Text.h"
#include "platform/Url.h"

#include <string>

namespace tavro {

inline std::string libraryRowHost(const Url& url)
{
    return std::string(droppingWWW(url.host() && !url.host()->empty() ? *url.host() : url.string()));
}

// The host that the stores' own queries search: the percent-encoded host, or
// the empty text when the address has none.
inline std::string searchedHost(const std::optional<Url>& url)
{
    return url && url->host() ? *url->host() : std::string();
}

} // namespace tavro
