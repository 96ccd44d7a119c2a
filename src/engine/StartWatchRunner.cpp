/*
 * Turns a step of the watch into a timer or a question whose callback asks the load for its next
 * step and runs that here again, until a step schedules nothing more.
 */
#include "engine/StartWatchRunner.h"

namespace tavro {

void runStartWatchStep(const StartWatchHooks& hooks, const PersonsLoad::WatchStep& watchStep)
{
    using Type = StartWatch::Step::Type;
    // Copied because the callbacks run after the caller's step may be gone.
    const int token = watchStep.token;
    switch (watchStep.step.type) {
    case Type::nothing:
        return;
    case Type::ranOut:
        if (hooks.carryOut)
            hooks.carryOut(watchStep.guardAction);
        return;
    case Type::runClock:
        if (auto waiter = hooks.waiter.lock()) {
            waiter->after(StartWatch::clockDelay, [hooks, token] {
                if (PersonsLoad* load = hooks.load())
                    runStartWatchStep(hooks, load->startWatchClockRan(token));
            });
        }
        return;
    case Type::ask:
        break;
    }

    const StartWatch::Ask ask = watchStep.step.ask;
    auto waiter = hooks.waiter.lock();
    Action answered = [hooks, ask, token] {
        if (PersonsLoad* load = hooks.load())
            runStartWatchStep(hooks, load->startWatchAnswered(ask, token));
    };
    Action timedOut = [hooks, ask, token] {
        if (PersonsLoad* load = hooks.load())
            runStartWatchStep(hooks, load->startWatchAskTimedOut(ask, token));
    };
    // Without a waiter neither answer nor time limit could be delivered, so the watch ends here.
    if (!waiter)
        return;
    // With nothing to ask, the answer runs inside this call, and the next step with it, before the
    // limit below is set.
    if (hooks.send)
        waiter->ask(hooks.send, std::move(answered));
    else
        answered();
    // Set even when the answer has already come: the waiter cancels nothing, so the load must tell
    // a late limit by its token.
    waiter->after(StartWatch::askLimit, std::move(timedOut));
}

} // namespace tavro
