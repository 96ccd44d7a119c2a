#include "site/Completion.h"

#include <utility>
#include <vector>

namespace tavro {

struct Completion::State {
    bool isComplete = false;
    std::vector<Promise<bool>> waiting;
};

Completion::Completion()
    : state_(std::make_shared<State>())
{
}

void Completion::complete()
{
    if (state_->isComplete)
        return;
    state_->isComplete = true;
    auto waiting = std::exchange(state_->waiting, {});
    for (auto& promise : waiting)
        promise.resolve(true);
}

bool Completion::isComplete() const
{
    return state_->isComplete;
}

Task<void> Completion::wait() const
{
    return waitOn(state_);
}

Task<void> Completion::waitOn(std::shared_ptr<State> state)
{
    if (state->isComplete)
        co_return;
    // Made before the co_await, not inside it: g++ 12 destroys a lambda
    // temporary of a co_await expression a second time when the waiting
    // task is cancelled, and this one holds a reference count.
    auto waitForCompletion = withCallback<bool>([state](Promise<bool> promise) {
        if (state->isComplete)
            promise.resolve(true);
        else
            state->waiting.push_back(std::move(promise));
    });
    co_await std::move(waitForCompletion);
}

} // namespace tavro
