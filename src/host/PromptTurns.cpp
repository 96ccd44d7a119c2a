#include "host/PromptTurns.h"

#include <algorithm>

namespace tavro {

PromptTurns::PromptTurns()
    : alive_(std::make_shared<char>(0))
{
}

PromptTurns::~PromptTurns()
{
    // First, so that frames the releases destroy leave this object alone.
    alive_.reset();
    auto current = std::move(current_);
    auto waiting = std::move(waiting_);
    for (auto& [key, turn] : current) {
        if (turn.release)
            turn.release();
    }
    for (auto& [key, waiters] : waiting) {
        for (auto& waiter : waiters)
            waiter.resume.resolve(false);
    }
}

Task<std::optional<PromptTurns::Turn>> PromptTurns::begin(Key key)
{
    const std::int64_t number = ++issued_;
    if (!current_.contains(key)) {
        current_[key] = CurrentTurn { number, {} };
        co_return Turn { key, number };
    }

    // Ends with the frame: the normal path disarms it after the wait, so it
    // acts only when the waiting task is destroyed by cancellation.
    struct WithdrawOnCancel {
        PromptTurns& turns; // not owned: checked through `alive`
        std::weak_ptr<void> alive;
        const Key& key;
        std::int64_t number;
        bool armed = true;
        ~WithdrawOnCancel()
        {
            if (armed && !alive.expired())
                turns.withdraw(key, number);
        }
    } withdrawal { *this, alive_, key, number };

    std::optional<bool> granted = co_await withCallback<bool>([this, &key, number](Promise<bool> resume) {
        waiting_[key].push_back(Waiter { number, std::move(resume) });
    });
    withdrawal.armed = false;
    if (granted.value_or(false) && !withdrawal.alive.expired())
        co_return Turn { key, number };
    co_return std::nullopt;
}

void PromptTurns::withdraw(const Key& key, std::int64_t number)
{
    auto entry = current_.find(key);
    if (entry != current_.end() && entry->second.number == number) {
        // `end` handed this task the turn, but it will never see it.
        end(Turn { key, number });
        return;
    }
    auto line = waiting_.find(key);
    if (line == waiting_.end())
        return;
    std::erase_if(line->second, [number](const Waiter& waiter) { return waiter.number == number; });
    if (line->second.empty())
        waiting_.erase(line);
}

void PromptTurns::end(const Turn& turn)
{
    auto entry = current_.find(turn.key);
    if (entry == current_.end() || entry->second.number != turn.number)
        return;
    auto line = waiting_.find(turn.key);
    if (line == waiting_.end()) {
        current_.erase(entry);
        return;
    }
    // Out of the line before it is resumed, so that nothing can resume it twice.
    Waiter next = std::move(line->second.front());
    line->second.pop_front();
    if (line->second.empty())
        waiting_.erase(line);
    entry->second = CurrentTurn { next.number, {} };
    next.resume.resolve(true);
}

void PromptTurns::cancelAll(const Key& key)
{
    std::function<void()> release;
    std::deque<Waiter> refused;
    if (auto entry = current_.find(key); entry != current_.end()) {
        release = std::move(entry->second.release);
        current_.erase(entry);
    }
    if (auto line = waiting_.find(key); line != waiting_.end()) {
        refused = std::move(line->second);
        waiting_.erase(line);
    }
    // Both taken out first: cutting the prompt short runs code of its own,
    // which may ask for this key's turn again.
    if (release)
        release();
    for (auto& waiter : refused)
        waiter.resume.resolve(false);
}

Task<std::optional<PromptTurns::Turn>> PromptTurns::waitForTurn(std::function<Key()> keyFunction)
{
    std::weak_ptr<void> alive = alive_;
    std::optional<Turn> turn = co_await begin(keyFunction());
    if (!turn || alive.expired())
        co_return std::nullopt;
    Key key = keyFunction();
    if (key == turn->key)
        co_return turn;

    // The page's tab moved to another window while it waited.
    end(*turn);
    turn = co_await begin(std::move(key));
    if (!turn || alive.expired())
        co_return std::nullopt;
    if (keyFunction() == turn->key)
        co_return turn;
    end(*turn);
    co_return std::nullopt;
}

std::map<PromptTurns::Key, std::vector<std::int64_t>> PromptTurns::waiting() const
{
    std::map<Key, std::vector<std::int64_t>> numbers;
    for (const auto& [key, waiters] : waiting_) {
        auto& list = numbers[key];
        for (const auto& waiter : waiters)
            list.push_back(waiter.number);
    }
    return numbers;
}

} // namespace tavro
