// A request as the program hands it to a web view: address, method, whether
// it carries a body, and its time-out (the engine has none of its own: the
// web view runs a timer).
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <chrono>
#include <string>

namespace tavro {

// The time-out of a request that names none, and of reloads and history steps.
inline constexpr Duration defaultRequestTimeout = std::chrono::seconds(60);

struct URLRequest {
    Url url;
    std::string method = "GET";
    bool hasBody = false;
    Duration timeout = defaultRequestTimeout;
    // The referring address the engine reported, when it did.
    std::optional<Url> referrer;

    bool operator==(const URLRequest&) const = default;
};

// True when the request sends a form: a method other than GET or HEAD, or a
// GET or HEAD that still carries a body.
bool requestSendsAForm(const URLRequest&);

} // namespace tavro
