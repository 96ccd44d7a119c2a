// A main-frame move that a page asks for, as the page-move rule reads it.
#pragma once

#include "engine/NavigationKind.h"
#include "engine/Standing.h"
#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct MoveRequest {
    Url url;
    NavigationKind kind = NavigationKind::other;
    bool scripted = true; // no mouse button caused it
    bool sourceIsMainFrame = true; // the asking frame is this page's main frame
    std::optional<std::string> sourceHost; // of the asking frame's origin; none when empty
    std::optional<std::string> pageHost; // of the page now shown
    bool namedByTavro = false; // the session's own named load
    Standing namedStanding = Standing::persons; // recorded for that named load
    bool siteAllows = false; // the site's pop-ups and redirects answer is allow

    bool operator==(const MoveRequest&) const = default;
};

} // namespace tavro
