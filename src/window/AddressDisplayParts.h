// How an address is shown in two parts, its host and the rest after the
// host (port, path, query, fragment), so that the scheme and any user name
// or password in the address are never shown. The pop-up card's header and
// the site menu show addresses this way.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct AddressDisplayParts {
    std::string host;
    std::string rest;
    bool operator==(const AddressDisplayParts&) const = default;
};

AddressDisplayParts addressDisplayParts(const std::optional<Url>&);

} // namespace tavro
