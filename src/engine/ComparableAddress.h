// The one normal form in which the navigation code compares two addresses for
// being the same page: issued loads, recorded askers, refused and held moves,
// restore marks, HTTPS attempts and the same-document test all use it.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

// Scheme and host lower-cased, the scheme's default port dropped, an empty
// path after a host made "/", the fragment removed.
std::string comparableAddress(const Url&);

bool isSameComparableAddress(const Url&, const Url&);
// False when either is absent.
bool isSameComparableAddress(const std::optional<Url>&, const std::optional<Url>&);

} // namespace tavro
