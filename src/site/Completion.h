// A one-time event that any number of tasks can await: the shared end of a
// piece of work that several callers wait for (such as the content blocker's
// preparation of its rule lists). Main thread only.
#pragma once

#include "platform/Task.h"

#include <memory>

namespace tavro {

class Completion {
public:
    Completion();

    // Idempotent. Every task waiting now resumes on a later turn of the main
    // context; waits that start afterwards return at once.
    void complete();
    bool isComplete() const;

    // Copies of the task's completion are shared, so the returned task may
    // outlive this object. Cancelling a wait leaves the event and its other
    // waiters alone.
    Task<void> wait() const;

private:
    struct State;
    static Task<void> waitOn(std::shared_ptr<State>);

    std::shared_ptr<State> state_;
};

} // namespace tavro
