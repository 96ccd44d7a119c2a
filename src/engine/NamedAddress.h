// The address the page session named as its own load, shown while that load
// is under way, and the engine's navigation once it is known.
#pragma once

#include "engine/Navigation.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

struct NamedAddress {
    std::optional<Url> url;
    NavigationRef navigation;
    bool isIssued = false; // handed to the web view
    bool hasStarted = false; // its provisional navigation started

    bool operator==(const NamedAddress&) const = default;
};

} // namespace tavro
