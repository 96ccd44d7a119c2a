// What HTTPS first does with a main-frame navigation: let it go, try its
// HTTPS form first, warn in place of the page, or ignore it while a warning
// already stands.
#pragma once

#include "platform/Url.h"

#include <optional>

namespace tavro {

struct InsecureNavigationStep {
    enum class Type { warn, tryHTTPS, allow, ignore };
    Type type = Type::allow;
    std::optional<Url> url; // warn: the address; tryHTTPS: the original
    std::optional<Url> upgrade;
    static InsecureNavigationStep warn(Url address) { return { Type::warn, std::move(address), std::nullopt }; }
    static InsecureNavigationStep tryHTTPS(Url original, Url upgrade) { return { Type::tryHTTPS, std::move(original), std::move(upgrade) }; }
    static InsecureNavigationStep allow() { return {}; }
    static InsecureNavigationStep ignore() { return { Type::ignore, std::nullopt, std::nullopt }; }
    bool operator==(const InsecureNavigationStep&) const = default;
};

} // namespace tavro
