// The quiet layers the interface lays over its floors (rest, hover, press,
// selection and tile fills) with the texts drawn on each: every text must stay
// legible there, which is what the floor searches of GlassFloor check.
#pragma once

#include "design/KitShade.h"

#include <span>
#include <vector>

namespace tavro::GlassFloor {

struct QuietLayer {
    std::vector<KitShade> fills; // composited over the floor one after the other
    std::vector<KitShade> texts; // each drawn over the filled result

    // The ten layers, in the order the searches check them.
    static std::span<const QuietLayer> all();

    // A layer's colours as they resolve on the dark interface at normal
    // contrast (the floors are measured so; high contrast only raises alphas).
    struct Resolved {
        std::vector<KitRGBA> fills;
        std::vector<KitRGBA> texts;
    };
    Resolved resolvedInDark() const;
};

} // namespace tavro::GlassFloor
