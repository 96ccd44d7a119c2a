// A point between two space themes while the person swipes from one space to
// the next: the pager makes one from its fractional page position, the
// backdrop draws it and the window's tint resolves it to one colour.
#pragma once

#include "design/KitRGBA.h"
#include "store/SpaceTheme.h"

#include <optional>
#include <span>

namespace tavro {

struct SpaceColorBlend {
    SpaceTheme from; // the theme at the lower page
    SpaceTheme to; // the theme at the next page
    double fraction = 0; // 0 is exactly `from`

    bool operator==(const SpaceColorBlend&) const = default;

    // The blend at a page position over the themes in page order; none for
    // no themes. The position is clamped to the pages; at or past the last
    // page from and to are both the last theme.
    static std::optional<SpaceColorBlend> atPosition(double position, std::span<const SpaceTheme> themes);

    // The two themes' first colours mixed by the fraction, in single
    // precision like the platform colours the tint is drawn with; strengths
    // and further colours take no part.
    KitRGBA resolve() const;

    // The gradient stops of this point (both themes' stops over the floor).
    ThemeStops stops() const;
};

} // namespace tavro
