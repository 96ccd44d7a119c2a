// How a Library list's model cuts its reading and filtering into pieces, so
// that a long list never holds the main loop for more than one piece: how
// long one piece may run, and how the next piece is asked for. Without
// `later` every piece runs at once, within the call that started the work.
#pragma once

#include "platform/Scheduler.h"

#include <cstddef>
#include <functional>
#include <limits>

namespace tavro {

struct LibraryListPace {
    // Runs the action once the main loop has drawn the frames that are due
    // and handled the input that waits.
    std::function<CancelFunction(Action)> later;
    // A piece ends once it has run this long (after at least one step).
    Duration budget = Duration::max();
    // The first piece of a new query, or of the first read, ends as soon as
    // it found this many rows, so that the frame that shows them comes
    // sooner: more than a window shows.
    size_t firstRows = std::numeric_limits<size_t>::max();

    // The main loop's idle time, in pieces a good deal shorter than a frame.
    static LibraryListPace onMainLoop();
};

} // namespace tavro
