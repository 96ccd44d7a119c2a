// Makes page prompts take turns: per window at most one sheet a page asked for
// is current, the others wait in the order they asked, and a closed window
// answers all of its prompts with none at once. The live pages own the one
// instance; the window registry cancels a closed window's turns.
//
// Wiring the page flow into the live pages. `runInTurn(Page, prompt)` knows
// nothing of entries, sessions or windows; the live pages hand them in as
// functions. They are called after waits, so they capture the session and the
// live pages weakly and answer false / none once either is gone:
//
//   template <typename T>
//   Task<std::optional<T>> LivePages::promptInTurn(PageSession& session,
//       std::function<Task<std::optional<T>>(std::optional<Uuid>)> prompt)
//   {
//       PromptTurns::Page page {
//           // an owning entry that some window shows
//           .isShown = [=] { auto entry = entryOwning(session); return entry && shownEntryIDs().contains(entry->id); },
//           // entryOwning, then windowIDShowing(entry->id)
//           .turnKey = promptTurnKey(session),
//           // the page's window, else its opener's (none when neither has one)
//           .window = [=] { return promptWindow(session); },
//           .hasEntry = [=] { return entryOwning(session) != nullptr; },
//       };
//       return promptTurns.runInTurn<T>(std::move(page), std::move(prompt));
//   }
//
// (`[=]` above stands for captures of weak references to the live pages and
// the session.) The window is looked up once the turn is granted, so a tab
// moved while it waited gets its new window. A window is named by its id; none
// means no window could show the sheet, which then answers at once.
#pragma once

#include "platform/Task.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>


namespace tavro {

class PromptTurns {
public:
    // The id of the window that shows the asking page. Prompts whose window
    // cannot be found share the key none.
    using Key = std::optional<Uuid>;

    struct Turn {
        Key key;
        std::int64_t number = 0;
        bool operator==(const Turn&) const = default;
    };

    struct CurrentTurn {
        std::int64_t number = 0;
        // Set while a prompt runs in the turn: cuts that prompt short.
        std::function<void()> release;
    };

    // What the page flow needs to know of the asking page; see the top of
    // this file for the live pages' side.
    struct Page {
        std::function<bool()> isShown;
        std::function<Key()> turnKey;
        std::function<std::optional<Uuid>()> window;
        std::function<bool()> hasEntry;
    };

    PromptTurns();
    // Cuts every running prompt short and refuses every waiter, so that no
    // flow is left waiting on turns that no longer exist.
    ~PromptTurns();
    PromptTurns(const PromptTurns&) = delete;
    PromptTurns& operator=(const PromptTurns&) = delete;

    // The key's turn: at once when the key has none current, else after the
    // turns asked before it; none when the wait is cancelled. A task that is
    // itself cancelled while it waits leaves the line (or passes on a turn it
    // was handed but never saw), so a key never stays held by a dead task.
    Task<std::optional<Turn>> begin(Key key);
    // Hands the key to its next waiter, or frees it. Does nothing for a turn
    // that is no longer current, so ending twice is harmless. Never cuts a
    // running prompt short.
    void end(const Turn& turn);
    // The window closed: cuts its current prompt short and refuses its
    // waiters, oldest first. Nothing of the key is kept.
    void cancelAll(const Key& key);
    // A turn for the key `keyFunction` gives, asking again after each wait: a
    // page moved to another window while it waited waits once more under the
    // new window, and gives none if it moved again.
    Task<std::optional<Turn>> waitForTurn(std::function<Key()> keyFunction);

    // Runs `prompt` while `turn` is current; none at once when it is not.
    // The turn's release cancels the prompt's task and gives none at once,
    // without waiting for a sheet to go; an answer that comes later is
    // dropped. If the awaiting task is cancelled, the prompt is cut short.
    // The caller ends the turn.
    template <typename T>
    Task<std::optional<T>> runInTurn(Turn turn, std::function<Task<std::optional<T>>()> prompt);

    // The whole flow of one page prompt: none without a sheet for a page no
    // window shows; otherwise wait for the window's turn, look again, run the
    // prompt with the window, drop the answer when the page lost its entry
    // meanwhile, and end the turn (also when the flow itself is cancelled).
    template <typename T>
    Task<std::optional<T>> runInTurn(Page page, std::function<Task<std::optional<T>>(std::optional<Uuid>)> prompt);

    const std::map<Key, CurrentTurn>& current() const { return current_; }
    // The numbers waiting per key, oldest first; a key with no waiter is absent.
    std::map<Key, std::vector<std::int64_t>> waiting() const;
    // The last number given out. Only grows, across all keys.
    std::int64_t issued() const { return issued_; }

private:
    struct Waiter {
        std::int64_t number;
        Promise<bool> resume; // true: the turn is handed over; false: refused
    };

    // An answer handed over at most once, from the prompt's task to the
    // flow that waits for it.
    template <typename T>
    class Once {
    public:
        void give(std::optional<T> answer)
        {
            if (isGiven_)
                return;
            isGiven_ = true;
            given_ = std::move(answer);
            if (auto waiter = std::exchange(waiter_, std::nullopt))
                waiter->resolve(true);
        }
        // Cancels the prompt's task, then gives none unless an answer came
        // first.
        void cancel(const CancellationSource& task)
        {
            task.cancel();
            give(std::nullopt);
        }
        Task<std::optional<T>> value()
        {
            if (!isGiven_)
                co_await withCallback<bool>([this](Promise<bool> resume) { waiter_ = std::move(resume); });
            co_return std::move(given_);
        }

    private:
        std::optional<T> given_;
        bool isGiven_ = false;
        std::optional<Promise<bool>> waiter_;
    };

    // Ends a turn when the frame holding it goes, however it goes.
    class HeldTurn {
    public:
        HeldTurn(PromptTurns& turns, Turn turn) : turns_(turns), alive_(turns.alive_), turn_(std::move(turn)) { }
        HeldTurn(const HeldTurn&) = delete;
        HeldTurn& operator=(const HeldTurn&) = delete;
        ~HeldTurn()
        {
            if (!alive_.expired())
                turns_.end(turn_);
        }

    private:
        PromptTurns& turns_; // not owned: checked through `alive_`
        std::weak_ptr<void> alive_;
        Turn turn_;
    };

    // Gone from a `begin` frame destroyed while it waited.
    void withdraw(const Key& key, std::int64_t number);

    std::map<Key, CurrentTurn> current_;
    std::map<Key, std::deque<Waiter>> waiting_;
    std::int64_t issued_ = 0;
    // Flows that outlive this object find out through it before touching it.
    std::shared_ptr<void> alive_;
};

template <typename T>
Task<std::optional<T>> PromptTurns::runInTurn(Turn turn, std::function<Task<std::optional<T>>()> prompt)
{
    auto entry = current_.find(turn.key);
    if (entry == current_.end() || entry->second.number != turn.number)
        co_return std::nullopt;

    auto once = std::make_shared<Once<T>>();
    CancellationSource promptTask;
    // Set before the prompt starts: its body runs up to its first suspension
    // inside `spawn`, and may already end up closing the window.
    entry->second.release = [once, promptTask] { once->cancel(promptTask); };

    struct GiveNoneOnExit {
        std::shared_ptr<Once<T>> once;
        ~GiveNoneOnExit() { once->give(std::nullopt); }
    };
    // A prompt that throws or is cancelled still answers: with none.
    spawn([once, prompt = std::move(prompt)]() -> Task<void> {
        GiveNoneOnExit answerSomething { once };
        std::optional<T> answer = co_await prompt();
        once->give(std::move(answer));
    }, promptTask);

    struct CutShortOnExit {
        std::shared_ptr<Once<T>> once;
        CancellationSource promptTask;
        ~CutShortOnExit() { once->cancel(promptTask); }
    };
    // Nobody would read the answer of a flow that is gone, and its sheet
    // must not stay up beside the next one.
    CutShortOnExit cutShort { once, promptTask };
    co_return co_await once->value();
}

template <typename T>
Task<std::optional<T>> PromptTurns::runInTurn(Page page, std::function<Task<std::optional<T>>(std::optional<Uuid>)> prompt)
{
    if (!page.isShown())
        co_return std::nullopt;
    std::weak_ptr<void> alive = alive_;

    std::optional<Turn> turn = co_await waitForTurn(page.turnKey);
    if (!turn || alive.expired())
        co_return std::nullopt;
    HeldTurn held(*this, *turn);
    if (!page.isShown())
        co_return std::nullopt;

    std::optional<Uuid> window = page.window ? page.window() : std::nullopt;
    // Named, not built inside the co_await: g++ 12 destroys a temporary with
    // captures that is made in a co_await operand twice.
    std::function<Task<std::optional<T>>()> promptWithWindow = [prompt = std::move(prompt), window] { return prompt(window); };
    std::optional<T> answer = co_await runInTurn<T>(*turn, std::move(promptWithWindow));
    if (alive.expired())
        co_return std::nullopt;
    if (!page.hasEntry())
        answer.reset();
    end(*turn);
    co_return answer;
}

} // namespace tavro
