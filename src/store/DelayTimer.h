// Runs an action on the main thread after a delay and hands back a function
// that cancels it. Every delayed action outside a page session's own waiter
// goes through one of these, so that tests can give it a schedule they drive
// by hand.
#pragma once

#include "platform/Scheduler.h"

namespace tavro {

struct DelayTimer {
    // Called as `timer.schedule(duration, action)`. A new schedule does not
    // cancel an earlier one: an owner that wants a single pending delay
    // cancels the old one itself.
    ScheduleFunction schedule = standardSchedule;

    // Sleeps on the continuous clock, which keeps counting while the
    // computer is suspended, and runs the action on the main context unless
    // it was cancelled first. Never runs it inside the call; dropping the
    // cancel function does not cancel.
    static CancelFunction standardSchedule(Duration, Action);
    static DelayTimer standard() { return DelayTimer { standardSchedule }; }
};

} // namespace tavro
