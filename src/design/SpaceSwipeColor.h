// One per browser window: the blend of the moment while the person swipes
// between spaces. The space pager writes it for every movement; the window's
// tint and the backdrop observe it. Writing the value it already holds tells
// no one, so a pager reporting the same position twice redraws nothing.
#pragma once

#include "design/SpaceColorBlend.h"
#include "platform/Observed.h"

#include <optional>

namespace tavro {

class SpaceSwipeColor {
public:
    SpaceSwipeColor() = default;
    SpaceSwipeColor(const SpaceSwipeColor&) = delete;
    SpaceSwipeColor& operator=(const SpaceSwipeColor&) = delete;

    // None while no swipe is under way.
    Observed<std::optional<SpaceColorBlend>> blend;
};

} // namespace tavro
