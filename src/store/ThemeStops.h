// The three gradient stops a space theme paints over the dark base colour.
// The design kit's backdrop draws them and blends two sets while the person
// swipes from one space to the next.
#pragma once

#include "store/GlassFloorRGB.h"

namespace tavro {

struct ThemeStops {
    GlassFloor::RGB first;
    GlassFloor::RGB middle;
    GlassFloor::RGB last;

    bool operator==(const ThemeStops&) const = default;

    // The stops `fraction` of the way from `a` to `b`, channel by channel;
    // a fraction outside 0 … 1 gives the nearer end, so an overshooting swipe
    // never paints past either space's colours.
    static ThemeStops mix(const ThemeStops& a, const ThemeStops& b, double fraction);
};

} // namespace tavro
