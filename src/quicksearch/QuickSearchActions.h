// What the Quick Search card asks of its controller: Return in the field
// submits, Escape steps back. The controller makes them; each holds the
// controller weakly and does nothing once it is gone.
#pragma once

#include <functional>

namespace tavro {

struct QuickSearchActions {
    std::function<void()> submit;
    std::function<void()> escape;
};

} // namespace tavro
