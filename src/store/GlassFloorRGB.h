// The colour value the design kit's floors and backdrops compute with: three
// gamma-encoded sRGB channels, each 0 … 1. Space themes turn into stops of it,
// and the backdrop blends them while the person swipes between spaces. The
// floor maths that use it live in design/GlassFloor.h; the store includes only
// this header so that it does not depend on the rest of the kit.
#pragma once

namespace tavro::GlassFloor {

struct RGB {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const RGB&) const = default;
};

} // namespace tavro::GlassFloor
