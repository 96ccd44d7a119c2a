// The address rules the site menu, the address pill and the pop-up card
// share: which site an address belongs to, how that site is named to the
// person, and whether two addresses are one site.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

// The site key of an http or https address: its host with percent-escapes
// decoded, lower-cased, without one leading "www."; none for any other
// scheme and for an address without a host.
std::optional<std::string> siteHost(const Url&);

// The site as the person reads it: the host as written in the address
// (percent-encoding kept), lower-cased, without one leading "www."; none
// where `siteHost` gives none.
std::optional<std::string> siteDisplayHost(const Url&);

// One site: the same site key and both https or both not. A site's plain-HTTP
// form is a different site from its HTTPS form; "www." is not a difference.
bool isSameSite(const Url&, const Url&);

} // namespace tavro
