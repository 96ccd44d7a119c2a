// A shadow drawn only outside a shape, under glass surfaces, the pop-up card
// and floating panels. GTK draws an outset box-shadow exactly so (its render
// node leaves the inside of the rounded box untouched), so the shadow is the
// CSS class of the ThemeShadow on the surface's own widget; this type holds
// the one number layout needs, the room the shadow takes beyond the shape.
#pragma once

#include "design/ThemeShadow.h"

#include <cmath>

namespace tavro {

struct OuterShadow {
    // Keep this much free space (or no clipping) around a surface that casts
    // `shadow`: |y| plus three times the blur radius. The horizontal offset
    // does not enlarge it.
    static double margin(const ThemeShadow& shadow) { return std::abs(shadow.y) + 3 * shadow.radius; }
};

} // namespace tavro
