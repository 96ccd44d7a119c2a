// The first verdict on a proposed navigation: its address belongs in this
// browser, or in another application, either at once for the person's own
// click or only after the person agrees.
#pragma once

#include "engine/NavigationFacts.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

struct NavigationDecision {
    enum class Kind {
        // The person's own click asked for another application: the host opens
        // it at once when the person already confirmed it in this session.
        openExternally,
        // The page asked for another application: only after the person agrees.
        confirmExternal,
        allow,
    };

    Kind kind = Kind::allow;
    std::optional<Url> url; // for the two external cases

    static NavigationDecision allow() { return { Kind::allow, std::nullopt }; }

    bool operator==(const NavigationDecision&) const = default;
};

// Whether an address leaves the browser: every scheme but http, https, about,
// data, blob, file and javascript (the empty one included).
bool isForAnotherApp(const Url&);

NavigationDecision navigationDecision(const NavigationFacts&);

} // namespace tavro
