// A colour laid over a floating floor from one opacity at the top edge to
// another at the bottom (the site menu washes its sheet in its space's first
// colour).
#pragma once

#include "design/KitRGBA.h"

namespace tavro {

struct FloorWash {
    KitRGBA color;
    double topOpacity = 0;
    double bottomOpacity = 0;

    bool operator==(const FloorWash&) const = default;
};

} // namespace tavro
