// Lets a test wait for something that the main context delivers (a delay, a
// posted answer, a page load) without ever sleeping for a fixed time.
#pragma once

#include "platform/Scheduler.h"

#include <chrono>
#include <functional>

namespace tavro {

// Iterates the default main context until `done` says yes, or until the
// time-out passes on the monotonic clock. Gives whether `done` was reached.
// `done` is checked before the first iteration.
bool runMainLoopUntil(std::function<bool()> done, Duration timeout = std::chrono::seconds(10));

} // namespace tavro
