/*
 * Keeps delayed actions in a map sorted by due time, then by a running number, and runs them on
 * the caller's stack. Advancing and firing both repeat runNext, which takes out one entry, moves
 * the clock and calls it. The functions handed out hold the queue weakly, so once the scheduler is
 * gone they schedule nothing, cancel nothing and read zero.
 */
#include "support/ManualScheduler.h"

#include <algorithm>
#include <limits>

namespace tavro {

ManualScheduler::ManualScheduler()
    : queue_(std::make_shared<Queue>())
{
}

ScheduleFunction ManualScheduler::scheduleFunction() const
{
    std::weak_ptr<Queue> weakQueue = queue_;
    return [weakQueue](Duration duration, Action action) -> CancelFunction {
        auto queue = weakQueue.lock();
        if (!queue)
            return [] {};
        // The running number keeps keys unique, so emplace never drops an action: two 10 ms delays
        // made at 5 ms get (15, 0) and (15, 1).
        Key key { queue->now + std::max(duration, Duration::zero()), queue->nextOrder++ };
        queue->pending.emplace(key, std::move(action));
        return [weakQueue, key] {
            if (auto queue = weakQueue.lock()) {
                auto found = queue->pending.find(key);
                if (found == queue->pending.end())
                    return;
                // The action may own things whose destructors cancel other
                // delays: let it go after the queue is consistent again.
                Action dropped = std::move(found->second);
                queue->pending.erase(found);
            }
        };
    };
}

std::function<Duration()> ManualScheduler::clock() const
{
    std::weak_ptr<Queue> weakQueue = queue_;
    return [weakQueue] {
        auto queue = weakQueue.lock();
        return queue ? queue->now : Duration::zero();
    };
}

Duration ManualScheduler::now() const
{
    return queue_->now;
}

std::size_t ManualScheduler::pendingCount() const
{
    return queue_->pending.size();
}

bool ManualScheduler::runNext(Duration until, std::uint64_t orderLimit)
{
    auto& pending = queue_->pending;
    // Passes over entries numbered at or above the limit even when due sooner: with limit 2, (30,
    // 1) is taken before (10, 2).
    auto next = std::find_if(pending.begin(), pending.end(),
        [&](const auto& entry) { return entry.first.second < orderLimit; });
    if (next == pending.end() || next->first.first > until)
        return false;
    // An entry that fireAll passed over may be overdue, and the clock must not step back to it.
    queue_->now = std::max(queue_->now, next->first.first);
    // Out of the queue before it runs, so that cancelling it from inside
    // itself, or scheduling more, is harmless.
    Action action = std::move(next->second);
    pending.erase(next);
    if (action)
        action();
    return true;
}

void ManualScheduler::advance(Duration duration)
{
    Duration target = queue_->now + std::max(duration, Duration::zero());
    while (runNext(target, std::numeric_limits<std::uint64_t>::max())) { }
    // Covers the time after the last due action; max keeps a clock that an action itself advanced
    // past the target.
    queue_->now = std::max(queue_->now, target);
}

void ManualScheduler::runPending()
{
    advance(Duration::zero());
}

void ManualScheduler::fireAll()
{
    std::uint64_t limit = queue_->nextOrder;
    while (runNext(Duration::max(), limit)) { }
}

} // namespace tavro
