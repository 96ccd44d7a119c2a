// What one step of the hand-over asks the layer to do. `travel` is the
// hand-over's counter after the step: a completion carrying an older number
// belongs to a replaced slide or fade and does nothing.
#pragma once

#include <cstdint>

namespace tavro {

struct SelectionFillStep {
    enum class Kind { unchanged, settled, travel, fade };
    Kind kind = Kind::unchanged;
    int64_t travel = 0;

    bool operator==(const SelectionFillStep&) const = default;
};

} // namespace tavro
