// Whether a scrolling list is cut off at its start (`top`, the leading end of
// a horizontal list) or its end (`bottom`); the cut-off ends fade out.
#pragma once

#include "store/ListScroll.h"

namespace tavro {

struct ScrollOverflow {
    bool top = false;
    bool bottom = false;

    bool operator==(const ScrollOverflow&) const = default;

    // With half a point of dead band at each end, so a list scrolled by a
    // rounding error shows no fade.
    static ScrollOverflow of(const ListScroll& scroll)
    {
        return ScrollOverflow { scroll.offset > 0.5, scroll.content - 0.5 > scroll.offset + scroll.viewport };
    }
};

} // namespace tavro
