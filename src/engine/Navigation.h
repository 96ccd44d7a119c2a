// Our own identity for one main-frame navigation. The engine's load calls
// return nothing and its load events carry no id, so the web view mints one
// of these when a load is issued through it (or when the engine starts a
// main-frame navigation on its own) and hands the same object to every event
// of that navigation. Two navigations are the same exactly when they are the
// same object.
#pragma once

#include "platform/Url.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tavro {

class Navigation {
public:
    enum class Origin {
        issued, // a load, reload or history step issued through the web view
        engine, // a main-frame navigation the page or the engine started
    };

    Navigation(uint64_t serial, Origin origin, std::optional<Url> requested)
        : serial_(serial), origin_(origin), requestedURL_(std::move(requested)) {}

    // Increases with every navigation of the run; handy in logs and tests.
    uint64_t serial() const { return serial_; }
    Origin origin() const { return origin_; }
    // The address asked for when the navigation was issued; none for history
    // steps and reloads.
    const std::optional<Url>& requestedURL() const { return requestedURL_; }

private:
    uint64_t serial_;
    Origin origin_;
    std::optional<Url> requestedURL_;
};

using NavigationRef = std::shared_ptr<Navigation>;

} // namespace tavro
