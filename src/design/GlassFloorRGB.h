// The colour value the design kit's floors and backdrops compute with: three
// sRGB channels, each 0 … 1. Space themes turn into stops of it, and the
// backdrop blends them while the person swipes between spaces.
#pragma once

namespace tavro {

// The design kit's floor surfaces gather their types here; for now only the
// colour value that the store's theme maths already needs.
struct GlassFloor {
    struct RGB {
        double red = 0;
        double green = 0;
        double blue = 0;

        bool operator==(const RGB&) const = default;
    };
};

} // namespace tavro
