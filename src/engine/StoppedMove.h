// A move stopped because the person's input was spent on a window or a new
// tab instead; its cancellation is then no failure of its own.
#pragma once

#include "engine/Navigation.h"
#include "platform/Url.h"

namespace tavro {

struct StoppedMove {
    NavigationRef navigation;
    Url url;
};

} // namespace tavro
