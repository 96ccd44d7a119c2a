// A server's or proxy's request for a user name and password.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct SignInChallenge {
    std::string host;
    int port = 0;
    std::optional<std::string> realm;
    bool isEncrypted = false;
    int previousFailures = 0;
    bool isProxy = false;

    // Whether the challenge belongs to the page: a proxy's always; else its
    // host must be related to the host of the navigation in flight, or of the
    // page on screen.
    bool isForPage(const std::optional<Url>& inFlight, const std::optional<Url>& current) const;
    bool operator==(const SignInChallenge&) const = default;
};

} // namespace tavro
