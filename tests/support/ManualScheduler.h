// A scheduler for tests: a virtual continuous clock and a `ScheduleFunction`
// that only queues. Nothing runs until the test advances the clock or fires
// the queue, so delays are exact and no test ever waits on real time.
#pragma once

#include "platform/Scheduler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace tavro {

class ManualScheduler {
public:
    ManualScheduler();
    ManualScheduler(const ManualScheduler&) = delete;
    ManualScheduler& operator=(const ManualScheduler&) = delete;

    // Queues the action for `now() + duration`. Cancel functions stay safe
    // to call after the scheduler is gone.
    ScheduleFunction scheduleFunction() const;
    // The virtual clock, for code that reads the continuous clock itself.
    std::function<Duration()> clock() const;

    Duration now() const;
    std::size_t pendingCount() const;

    // Moves the clock forward, running every action whose time comes, in
    // order of due time (then of scheduling). An action scheduled by an
    // action runs too when its own time falls within the advance. While an
    // action runs, `now()` is its due time.
    void advance(Duration);
    // Runs what is due now, as `advance(0)`: zero delays and overdue ones.
    void runPending();
    // Runs every action pending at the call, in due order, moving the clock
    // to each one's time. Actions they schedule stay queued, so a timer that
    // re-arms itself cannot loop forever.
    void fireAll();

private:
    using Key = std::pair<Duration, std::uint64_t>; // due time, then scheduling order
    struct Queue {
        Duration now {};
        std::uint64_t nextOrder = 0;
        std::map<Key, Action> pending;
    };

    bool runNext(Duration until, std::uint64_t orderLimit);

    std::shared_ptr<Queue> queue_;
};

} // namespace tavro
