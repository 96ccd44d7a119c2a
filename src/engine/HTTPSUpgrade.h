// The rules behind trying plain-HTTP addresses over HTTPS first: which
// addresses go to a public host over plain HTTP, what their HTTPS form is,
// and which failures of that form mean the site offers no HTTPS. Pure
// functions, safe on any thread; the page session holds the attempt in flight.
#pragma once

#include "engine/LoadError.h"
#include "platform/Url.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// The address's host as these rules compare it: percent-decoded and
// lower-cased; none when the address has no host or an empty one.
std::optional<std::string> comparableHost(const Url&);

// The lower-cased host of a plain-HTTP address to a public host, else none.
// The address pill marks a page as not secure when its address gives one.
std::optional<std::string> plainHTTPHost(const Url&);

// Whether the host names this computer or a private network: localhost and
// its subdomains, ".local" names, ::1 and the private and link-local IPv4
// ranges. Other IPv6 addresses count as public. Brackets and one trailing
// dot are allowed.
bool isLocalHost(std::string_view host);

// The HTTPS address to try instead of a plain-HTTP one, or none when it must
// not be upgraded: another scheme, a local host, or an explicit port other
// than 80 (a site on its own port rarely serves HTTPS on 443).
std::optional<Url> httpsUpgrade(const Url&);

// Whether a failed load of an upgraded address means the site does not offer
// HTTPS (a failed handshake, a refused connection, a time-out), as opposed to
// a failure the plain address would share, such as an unknown host.
bool failureMeansNoHTTPS(const LoadError&);

// The four numbers of a strictly written dotted IPv4 address: four parts of
// one to three ASCII digits, no leading zeros, each at most 255. "010.0.0.1"
// and "1.2.3" are not such addresses.
std::optional<std::array<int, 4>> ipv4Octets(std::string_view text);

} // namespace tavro
