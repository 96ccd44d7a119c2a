/*
 * Blends two sets of gradient stops linearly, and outside the open range 0 to 1 returns the nearer
 * set unchanged.
 */
#include "store/ThemeStops.h"

namespace tavro {

namespace {

GlassFloor::RGB between(const GlassFloor::RGB& a, const GlassFloor::RGB& b, double fraction)
{
    // A channel going from 0.2 to 0.6 at fraction 0.25 gives 0.3.
    return {
        a.red + (b.red - a.red) * fraction,
        a.green + (b.green - a.green) * fraction,
        a.blue + (b.blue - a.blue) * fraction,
    };
}

} // namespace

ThemeStops ThemeStops::mix(const ThemeStops& a, const ThemeStops& b, double fraction)
{
    if (fraction <= 0)
        return a;
    if (fraction >= 1)
        return b;
    return { between(a.first, b.first, fraction), between(a.middle, b.middle, fraction),
        between(a.last, b.last, fraction) };
}

} // namespace tavro
