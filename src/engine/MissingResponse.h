// A main-frame load whose response never came: waiting to be issued once more,
// or issued again as a new navigation.
#pragma once

#include "engine/LoadAgain.h"
#include "engine/Navigation.h"

#include <variant>

namespace tavro {

struct MissingResponse {
    struct LoadedAgain {
        NavigationRef navigation;
    };

    std::variant<LoadAgain, LoadedAgain> state;

    static MissingResponse waitingToLoadAgain(LoadAgain load) { return { std::move(load) }; }
    static MissingResponse loadedAgain(NavigationRef navigation) { return { LoadedAgain { std::move(navigation) } }; }

    const LoadAgain* waiting() const { return std::get_if<LoadAgain>(&state); }
    const LoadedAgain* loaded() const { return std::get_if<LoadedAgain>(&state); }
};

} // namespace tavro
