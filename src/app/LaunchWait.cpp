/*
 * Two callbacks race to call proceed: the scheduled limit and the task that awaits readiness. The
 * first clears waiting and runs the launch, and the other finds waiting cleared and returns. Both
 * hold the state weakly, so one that fires after destruction does nothing.
 */
#include "app/LaunchWait.h"

#include <utility>

namespace tavro {

LaunchWait::~LaunchWait()
{
    readiness_.cancel();
    if (auto cancel = std::exchange(state_->cancelLimit, nullptr))
        cancel();
}

void LaunchWait::start(std::function<Task<void>()> ready, Duration limit, const ScheduleFunction& schedule,
    std::function<void()> launch)
{
    if (!ready) {
        launch();
        return;
    }
    // Set before scheduling and spawning, so that even a callback that came at once would find a
    // launch to run.
    state_->waiting = true;
    state_->launch = std::move(launch);
    std::weak_ptr<State> weakState = state_;
    state_->cancelLimit = schedule(limit, [weakState] {
        if (auto state = weakState.lock())
            proceed(state);
    });
    spawn([weakState, ready]() -> Task<void> {
        co_await ready();
        if (auto state = weakState.lock())
            proceed(state);
    }, readiness_);
}

bool LaunchWait::isWaiting() const
{
    return state_->waiting;
}

bool LaunchWait::hold(std::function<void()>& request)
{
    if (!state_->waiting)
        return false;
    state_->held.push_back(std::move(request));
    return true;
}

void LaunchWait::proceed(const std::shared_ptr<State>& state)
{
    if (!std::exchange(state->waiting, false))
        return;
    if (auto cancel = std::exchange(state->cancelLimit, nullptr))
        cancel();
    // waiting is already false here, so hold refuses requests made from inside the launch.
    std::exchange(state->launch, nullptr)();
    for (auto& request : std::exchange(state->held, {}))
        request();
}

} // namespace tavro
