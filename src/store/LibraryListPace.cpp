#include "store/LibraryListPace.h"

namespace tavro {

namespace {

// A piece and the frame drawn after it stay well within one frame's time,
// also on a busy machine.
constexpr Duration pieceBudget = std::chrono::milliseconds(5);
constexpr size_t rowsFirstShown = 100;

} // namespace

LibraryListPace LibraryListPace::onMainLoop()
{
    return { scheduleWhenIdle, pieceBudget, rowsFirstShown };
}

} // namespace tavro
