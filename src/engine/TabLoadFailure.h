// A page that could not be loaded, as the page pane shows it in place of the
// page: the sentence the person reads and the address that failed. Held by
// the tab's page session; views compare it with the last one they drew.
#pragma once

#include "engine/LoadError.h"
#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct TabLoadFailure {
    std::string message;
    // The failing address the error reports, else the web view's, else the
    // tab's; whoever makes the failure fills it.
    std::optional<Url> url;

    // The sentence for an error: a fixed one for the common network failures,
    // the error's own description otherwise. (Named apart from the field,
    // which C++ would not let share its name.)
    static std::string messageFor(const LoadError&);

    bool operator==(const TabLoadFailure&) const = default;
};

} // namespace tavro
