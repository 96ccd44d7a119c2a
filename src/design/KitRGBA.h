// A colour resolved to four sRGB components (gamma-encoded, 0 … 1), the form in
// which the kit's floor maths and its custom drawing handle colours. Views that
// are styled by CSS never see one: they use the named colours of design.css.
#pragma once

#include "store/GlassFloorRGB.h"

namespace tavro {

struct KitRGBA {
    double red = 1;
    double green = 1;
    double blue = 1;
    double alpha = 1;

    bool operator==(const KitRGBA&) const = default;

    constexpr GlassFloor::RGB rgb() const { return { red, green, blue }; }
    static constexpr KitRGBA opaque(const GlassFloor::RGB& rgb) { return { rgb.red, rgb.green, rgb.blue, 1 }; }
    static constexpr KitRGBA white(double alpha) { return { 1, 1, 1, alpha }; }
    static constexpr KitRGBA black(double alpha) { return { 0, 0, 0, alpha }; }
};

} // namespace tavro
