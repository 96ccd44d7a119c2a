// The warning the page pane shows in place of a page that would stay
// unencrypted: the plain-HTTP address that was not shown and its host. The
// page session keeps one with each HTTPS attempt, to show should the attempt
// prove that the site has no HTTPS.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct InsecureLoadWarning {
    Url url; // the plain-HTTP address
    std::string host; // its lower-cased host, as `plainHTTPHost` gives it

    // Whether the address is an HTTPS address of this warning's host: tells
    // whether a failed load belongs to the HTTPS attempt made for it.
    bool isHTTPSAddressOfItsHost(const std::optional<Url>&) const;

    bool operator==(const InsecureLoadWarning&) const = default;
};

} // namespace tavro
