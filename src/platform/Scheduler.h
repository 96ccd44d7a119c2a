// Delays on the main loop. Every delayed action of the program goes through a
// `ScheduleFunction`: the real one sleeps on the continuous clock
// (CLOCK_BOOTTIME, which keeps counting while the computer is suspended), the
// manual one in tests runs actions only when the test says so.
#pragma once

#include <chrono>
#include <functional>

namespace tavro {

using Duration = std::chrono::nanoseconds;
// Wall-clock dates, as stored in the database and shown to the person.
using Date = std::chrono::system_clock::time_point;
using DateSupplier = std::function<Date()>;

using Action = std::function<void()>;
// Cancels one scheduled action; harmless once it ran or after a first call.
using CancelFunction = std::function<void()>;
using ScheduleFunction = std::function<CancelFunction(Duration, Action)>;

// The time on the continuous clock, since boot.
Duration continuousNow();

// Runs the action on the GLib main context of the main thread once the
// continuous clock has advanced by the duration. Never runs it inside the
// call, even for a zero duration. A long delay wakes at least once a minute to
// notice time spent suspended. Call it, and its cancel function, on the main
// thread: a cancel made before the action has started always wins, and a
// delay that has ended (run or cancelled) no longer holds the action.
// Dropping the cancel function does not cancel, and a new delay never
// cancels an earlier one: an owner that wants a single pending delay cancels
// the old one itself. Owners take it as a `ScheduleFunction` so that tests
// can hand in one they drive by hand.
CancelFunction scheduleOnMainLoop(Duration, Action);

// Runs the action on the main context once nothing that outranks an idle is
// waiting: frames due, input and timers come first. For work that must not
// lengthen the turn of the main loop that asked for it. Main thread; the
// cancel function stays harmless once the action has run.
CancelFunction scheduleWhenIdle(Action);

} // namespace tavro
