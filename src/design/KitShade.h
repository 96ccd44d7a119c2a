// A kit colour as the floor maths meet it: fixed, or one of the
// contrast-aware whites, which resolve differently under high contrast.
#pragma once

#include "design/KitColor.h"

namespace tavro {

struct KitShade {
    KitRGBA normal;
    KitRGBA highContrast;

    constexpr KitShade(const KitRGBA& fixed) : normal(fixed), highContrast(fixed) {}
    constexpr KitShade(const KitColor::ContrastAwareWhite& white)
        : normal(white.resolved(Contrast::normal)), highContrast(white.resolved(Contrast::high)) {}

    constexpr KitRGBA resolved(Contrast contrast) const { return contrast == Contrast::high ? highContrast : normal; }
    bool operator==(const KitShade&) const = default;
};

} // namespace tavro
