#include "engine/SessionWaiter.h"

#include <cassert>
#include <utility>

namespace tavro {

SessionWaiter::SessionWaiter(Timing timing)
    : isRealTime_(timing == Timing::realTime)
    , schedule_(isRealTime_ ? ScheduleFunction(scheduleOnMainLoop) : ScheduleFunction())
    , mainThread_(std::this_thread::get_id())
{
}

SessionWaiter::SessionWaiter(ScheduleFunction schedule)
    : isRealTime_(true)
    , schedule_(std::move(schedule))
    , mainThread_(std::this_thread::get_id())
{
    assert(schedule_);
}

void SessionWaiter::after(Duration delay, Action action)
{
    if (!isRealTime_) {
        armed_.push_back(Armed { delay, std::move(action) });
        return;
    }
    // The cancel function is dropped on purpose: every action carries its own
    // staleness check, so a superseded one runs and does nothing.
    schedule_(delay, std::move(action));
}

void SessionWaiter::runOnMainActor(const Action& action) const
{
    assert(std::this_thread::get_id() == mainThread_);
    action();
}

void SessionWaiter::ask(const std::function<void(Action)>& send, Action answer)
{
    if (isRealTime_) {
        // The completion may outlive the waiter, so it carries the thread to
        // check rather than the waiter itself.
        send([answer = std::move(answer), mainThread = mainThread_] {
            assert(std::this_thread::get_id() == mainThread);
            answer();
        });
        return;
    }
    if (holdsAsks_) {
        asksHeld_.push_back(std::move(answer));
        return;
    }
    answer();
}

std::vector<SessionWaiter::Armed> SessionWaiter::takeArmed()
{
    return std::exchange(armed_, {});
}

std::vector<Action> SessionWaiter::takeAsksHeld()
{
    return std::exchange(asksHeld_, {});
}

void SessionWaiter::fireArmed()
{
    for (auto& kept : takeArmed())
        kept.fire();
}

void SessionWaiter::answerAsksHeld()
{
    for (auto& answer : takeAsksHeld())
        answer();
}

} // namespace tavro
