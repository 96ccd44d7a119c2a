// Holds the program's first launch until something it is better started
// with is ready (the rule lists, read from the engine's store), or until a
// limit passes, whichever comes first. Requests that arrive meanwhile (a
// second launch, the desktop's open) are held too and follow the launch in
// their order. Main thread only.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavro {

class LaunchWait {
public:
    LaunchWait() = default;
    LaunchWait(const LaunchWait&) = delete;
    LaunchWait& operator=(const LaunchWait&) = delete;
    ~LaunchWait();

    // Runs `launch` once: when `ready` finishes or `limit` has passed on
    // `schedule`'s clock. Without `ready` it runs at once.
    void start(std::function<Task<void>()> ready, Duration limit, const ScheduleFunction& schedule,
        std::function<void()> launch);
    bool isWaiting() const;
    // Keeps the request for after the launch while it waits; false (and the
    // request untouched) when it does not.
    bool hold(std::function<void()>& request);

private:
    struct State {
        bool waiting = false;
        std::function<void()> launch;
        std::vector<std::function<void()>> held;
        CancelFunction cancelLimit;
    };
    static void proceed(const std::shared_ptr<State>&);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    CancellationSource readiness_;
};

} // namespace tavro
