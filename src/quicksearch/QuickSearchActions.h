// What the Quick Search card asks of its controller: Return in the field
// submits, Ctrl+Return and the hint start a Deep Search, Escape steps back,
// the answer's back pill returns to the results and a source row opens its
// page. The controller makes them; each holds the controller weakly and does
// nothing once it is gone.
#pragma once

#include "platform/Url.h"

#include <functional>

namespace tavro {

struct QuickSearchActions {
    std::function<void()> submit;
    std::function<void()> escape;
    std::function<void()> deepSearch;
    std::function<void()> back;
    std::function<void(const Url&)> open;
};

} // namespace tavro
