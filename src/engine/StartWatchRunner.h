// Carries out the start watch's steps for a page session: the 1.03 s clock
// and the 10 s limit on the session waiter, the asks to the web content
// process, and the guard's action once the watch runs out. Every timer and
// answer finds the load afresh through `load` and carries its token, so one
// that comes late, after the session went away or the load moved on, does
// nothing.
#pragma once

#include "engine/PersonsLoad.h"
#include "engine/SessionWaiter.h"

#include <functional>
#include <memory>

namespace tavro {

struct StartWatchHooks {
    // The session's person's load, or null once the session is gone.
    std::function<PersonsLoad*()> load;
    std::weak_ptr<SessionWaiter> waiter;
    // Asks the web view's content process for anything (its media playback
    // state, say) and calls the completion when it answers. Empty without a
    // web view: the answer is then taken at once.
    std::function<void(Action completion)> send;
    // Carries out the guard's action when the watch runs out.
    std::function<void(const PersonsLoadGuard::Action&)> carryOut;
};

void runStartWatchStep(const StartWatchHooks&, const PersonsLoad::WatchStep&);

} // namespace tavro
