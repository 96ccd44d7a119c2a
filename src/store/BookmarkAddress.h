// The normal form of a page's address under which it counts as bookmarked, so
// that addresses differing only in a fragment, in the case of the host or in
// an empty path against "/" share one bookmark.
#pragma once

#include "platform/Url.h"

#include <optional>

namespace tavro {

// None for a page that cannot be bookmarked (not http or https with a host).
std::optional<Url> bookmarkAddress(const Url&);

} // namespace tavro
