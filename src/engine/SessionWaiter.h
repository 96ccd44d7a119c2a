// The one way a page session delays its calls and puts its questions to the
// web engine. A real-time waiter runs each delayed action on the main loop
// once its delay has passed on the continuous clock; a waiter that is not
// real time keeps the actions (and, while it holds asks, the answers to the
// questions) until the test driving the session fires them. It never cancels
// anything: each action checks for itself whether it has gone stale.
#pragma once

#include "platform/Scheduler.h"

#include <functional>
#include <thread>
#include <vector>

namespace tavro {

class SessionWaiter final {
public:
    struct Armed {
        Duration delay;
        Action fire;
    };

    enum class Timing {
        realTime, // delayed actions run after their delay
        byHand, // delayed actions are kept in `armed` until fired
    };

    explicit SessionWaiter(Timing = Timing::realTime);
    // A real-time waiter whose delays go through the given scheduler instead
    // of the main loop's (a ManualScheduler's, in tests that advance time).
    explicit SessionWaiter(ScheduleFunction);
    SessionWaiter(const SessionWaiter&) = delete;
    SessionWaiter& operator=(const SessionWaiter&) = delete;

    bool isRealTime() const { return isRealTime_; }

    // Runs the action once the delay has passed, never inside this call, even
    // for a zero delay; or, when not real time, keeps it in `armed`.
    void after(Duration, Action);

    // Runs the action at once. For completions the engine delivers on the
    // main thread; calling it from any other thread is a mistake of ours.
    void runOnMainActor(const Action&) const;

    // Puts a question to the web engine. `send` asks it and is given the
    // completion to call with the answer, which goes through
    // `runOnMainActor`. When not real time nothing is sent: the answer is
    // kept in `asksHeld` while the waiter holds asks, else it runs at once.
    void ask(const std::function<void(Action completion)>& send, Action answer);

    const std::vector<Armed>& armed() const { return armed_; }
    bool holdsAsks() const { return holdsAsks_; }
    void setHoldsAsks(bool holds) { holdsAsks_ = holds; }
    const std::vector<Action>& asksHeld() const { return asksHeld_; }

    // Firing by hand, oldest first. Only what was kept at the call is taken:
    // an action that arms or asks again leaves its new entry kept.
    std::vector<Armed> takeArmed();
    std::vector<Action> takeAsksHeld();
    void fireArmed();
    void answerAsksHeld();

private:
    bool isRealTime_;
    ScheduleFunction schedule_; // empty when not real time
    std::thread::id mainThread_; // the thread that made the waiter
    std::vector<Armed> armed_;
    bool holdsAsks_ = false;
    std::vector<Action> asksHeld_;
};

} // namespace tavro
