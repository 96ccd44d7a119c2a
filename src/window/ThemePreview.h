// A theme drawn on one window in place of a space's stored theme before it is
// saved: by the setup flow, the space editor and the appearance settings.
#pragma once

#include "platform/Uuid.h"
#include "store/SpaceTheme.h"

#include <optional>

namespace tavro {

struct ThemePreview {
    std::optional<Uuid> spaceID; // none: a theme not tied to an existing space
    SpaceTheme theme;

    bool operator==(const ThemePreview&) const = default;
};

} // namespace tavro
