// Lets a test wait for something that the main context delivers (a delay, a
// posted answer, a page load) without ever sleeping for a fixed time.
#pragma once

#include "platform/Scheduler.h"

#include <chrono>
#include <functional>

namespace tavro {

// Iterates the default main context until `done` says yes, or until the
// time-out passes on the monotonic clock. Gives whether `done` was reached.
// `done` is checked before the first iteration. The time-out is a bound for a
// machine that is busy with other work, never the time a step should take:
// a test proves that something did not happen by a step that would have come
// after it (a script's answer, a request in the server's log), not by waiting.
bool runMainLoopUntil(std::function<bool()> done, Duration timeout = std::chrono::seconds(60));

// As runMainLoopUntil, for what happens outside this process and is never
// told to the main context (a file another program writes): `seen` is asked
// again every few milliseconds while the context runs.
bool runMainLoopUntilSeen(std::function<bool()> seen, Duration timeout = std::chrono::seconds(60));

// Runs the default main context until the work queued on it so far has run:
// an idle of low priority, queued now, marks the end. False when that took
// over a minute.
bool runQueuedWork();

} // namespace tavro
