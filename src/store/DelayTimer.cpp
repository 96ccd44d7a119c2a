/*
 * Passes the delay and its action on to the main loop.
 */
#include "store/DelayTimer.h"

namespace tavro {

CancelFunction DelayTimer::standardSchedule(Duration duration, Action action)
{
    return scheduleOnMainLoop(duration, std::move(action));
}

} // namespace tavro
