// The one async style of the program: `Task<T>` coroutines that run on the GLib
// main context of the main thread, with cancellation that can never be missed.
//
// How a task runs:
// - A `Task` is lazy: calling a coroutine only makes its frame. It runs when
//   another task awaits it (`co_await std::move(task)`, or straight on the
//   call) or when `spawn` starts it as a root. `spawn` runs the body at once,
//   up to its first suspension, and keeps the task alive until it ends.
// - A task suspends only at awaitables made here: another `Task`, `sleepFor`,
//   `withCallback` / `gAsync` and `runOnWorker`. Anything else is refused at
//   compile time, because it would resume the task without the checks below.
// - Every resumption happens on the main thread, from the main context (or
//   from the test's own scheduler), and exactly once.
//
// How cancellation works: a root task is bound to a `CancellationSource`; the
// tasks it awaits share its token. Cancelling ends the whole chain at the
// point where it is suspended: its frames are destroyed (so local objects are
// released as on any early exit) and no body runs past that point. A chain
// suspended when `cancel` is called ends inside that call; a chain that is
// running ends at its next suspension, before waiting on anything. An
// awaited task that finishes after its token was cancelled does not resume
// its awaiter either. Cancellation is used on the main thread only.
//
// Exceptions thrown in a task's body pass to the task that awaits it, as with
// a plain call; a root task logs what reaches it and ends. Nothing reaches
// GLib.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"

#include <gio/gio.h>

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

namespace tavro {

namespace detail {
struct CancellationState;
struct RootState;
class PromiseBase;
}

// ---------------------------------------------------------------------------
// Cancellation

// Read side of a cancellation. A default token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;

    // Keeps a callback registered for as long as it lives.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept;
        Registration& operator=(Registration&&) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        friend class CancellationToken;
        std::weak_ptr<detail::CancellationState> state_;
        std::uint64_t id_ = 0;
    };

    // Calls `callback` once when the token is cancelled, or at once when it
    // already is, unless the registration has died by then.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

// Write side: copies share one cancellation. Bind several roots to one source
// to cancel them together.
class CancellationSource {
public:
    CancellationSource();

    // Idempotent. Runs the registered callbacks, and so ends every chain
    // suspended on this source, before it returns.
    void cancel() const;
    bool isCancelled() const;
    CancellationToken token() const { return CancellationToken(state_); }

private:
    std::shared_ptr<detail::CancellationState> state_;
};

// ---------------------------------------------------------------------------
// Internals shared by the awaitables

template <typename T = void>
class Task;
class TaskHandle;

namespace detail {

TaskHandle spawnRoot(Task<void>, CancellationSource, std::shared_ptr<void> keepAlive);

// Marks the types a task may await (see `PromiseBase::await_transform`).
struct AwaitableInTask { };

template <typename A>
concept TaskAwaitable = std::derived_from<std::remove_cvref_t<A>, AwaitableInTask>;

// Ends the chain that `task` belongs to, from its root down, without resuming
// any of it. Every frame of the chain must be suspended.
void endChain(PromiseBase& task) noexcept;
// Ends the chain and says so when `task` has been cancelled. An awaitable
// calls it first thing when suspending; after a true answer its own object
// is gone and it must touch nothing.
bool endIfCancelled(PromiseBase& task) noexcept;
// Resumes a suspended task, or ends its chain when it was cancelled meanwhile.
void resumeUnlessCancelled(PromiseBase& task, std::coroutine_handle<> handle) noexcept;
// What a finished task hands control to: its awaiter, or nothing for a root.
std::coroutine_handle<> finishTask(PromiseBase& task) noexcept;
// Starts `child` for `parent`, or ends the parent's chain when it is cancelled.
std::coroutine_handle<> startChild(PromiseBase& child, std::coroutine_handle<> childHandle,
    PromiseBase& parent, std::coroutine_handle<> parentHandle) noexcept;

// Runs `job` on the main context on a later turn. Safe from any thread.
void postToMainContext(std::function<void()> job);
// Runs `job` on a worker thread of a small shared pool.
void runInWorkerPool(std::function<void()> job);

// A task suspended at a leaf awaitable (a sleep, a callback, a worker). It is
// woken once: by what it waits for (`wake`), or by cancellation, which ends
// its chain at once. `where` names the function that waits, for the main
// loop's watch. Main thread only.
class Waiter {
public:
    void suspend(std::coroutine_handle<> handle, PromiseBase& task, const char* where);
    void wake() noexcept;
    // The awaitable is going away: forget the task.
    void abandon() noexcept;

private:
    void cancelled() noexcept;

    std::coroutine_handle<> handle_;
    PromiseBase* task_ = nullptr; // not owned: the suspended frame's promise
    const char* where_ = nullptr; // static text
    CancellationToken::Registration registration_;
};

class PromiseBase {
public:
    std::suspend_always initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) const noexcept
        {
            return finishTask(handle.promise());
        }
        void await_resume() const noexcept { }
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }

    void unhandled_exception() noexcept { exception = std::current_exception(); }

    template <typename A>
    A&& await_transform(A&& awaitable) const noexcept
    {
        static_assert(TaskAwaitable<A>,
            "a Task awaits only Tasks, sleepFor, withCallback, gAsync and runOnWorker: "
            "anything else would resume it without the cancellation check");
        return std::forward<A>(awaitable);
    }

    CancellationToken token; // shared by the whole chain
    PromiseBase* parent = nullptr; // not owned: the task awaiting this one
    std::coroutine_handle<> continuation;
    std::shared_ptr<RootState> root; // set on a spawned root only
    std::exception_ptr exception;
};

template <typename T>
class TaskPromise : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;
    template <typename U>
        requires std::convertible_to<U&&, T>
    void return_value(U&& result)
    {
        value.emplace(std::forward<U>(result));
    }
    std::optional<T> value;
};

template <>
class TaskPromise<void> : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept { }
};

} // namespace detail

// ---------------------------------------------------------------------------
// Task

template <typename T>
class [[nodiscard]] Task : public detail::AwaitableInTask {
public:
    using promise_type = detail::TaskPromise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) { }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // A task that never started, or that has finished, is simply dropped.
    ~Task()
    {
        if (handle_)
            handle_.destroy();
    }

    struct Awaiter {
        std::coroutine_handle<promise_type> child;

        bool await_ready() const noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) const noexcept
        {
            return detail::startChild(child.promise(), child, parent.promise(), parent);
        }
        T await_resume() const
        {
            auto& promise = child.promise();
            if (promise.exception)
                std::rethrow_exception(promise.exception);
            if constexpr (!std::is_void_v<T>)
                return std::move(*promise.value);
        }
    };
    // Awaiting consumes the task: `co_await std::move(task)`.
    Awaiter operator co_await() && noexcept { return Awaiter { handle_ }; }

private:
    friend promise_type;
    friend TaskHandle detail::spawnRoot(Task<void>, CancellationSource, std::shared_ptr<void>);
    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) { }

    std::coroutine_handle<promise_type> handle_;
};

template <typename T>
Task<T> detail::TaskPromise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> detail::TaskPromise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// ---------------------------------------------------------------------------
// Spawning root tasks

// A spawned task, seen from outside. Dropping the handle does not cancel the
// task: it keeps itself alive until it ends.
class TaskHandle {
public:
    TaskHandle() = default;

    // Cancels through the task's source. Idempotent; harmless once the task
    // has ended and on an empty handle.
    void cancel() const;
    // The task has ended: finished, failed or cancelled. True for an empty
    // handle too: nothing runs under it.
    bool isDone() const;
    explicit operator bool() const { return root_ != nullptr; }

private:
    friend TaskHandle detail::spawnRoot(Task<void>, CancellationSource, std::shared_ptr<void>);
    explicit TaskHandle(std::shared_ptr<detail::RootState> root) : root_(std::move(root)) { }
    std::shared_ptr<detail::RootState> root_;
};

// Starts a task on the main thread (its body runs now, up to its first
// suspension) under `source`, or under a source of its own. A source that is
// already cancelled never starts it.
inline TaskHandle spawn(Task<void> task, CancellationSource source = {})
{
    return detail::spawnRoot(std::move(task), std::move(source), nullptr);
}

// Starts the task that `function` makes, keeping `function` alive until the
// task ends: a lambda coroutine reads its captures from the lambda object,
// which would otherwise die as soon as `spawn` returns.
template <typename F>
    requires std::same_as<std::invoke_result_t<F&>, Task<void>>
TaskHandle spawn(F function, CancellationSource source = {})
{
    auto keepAlive = std::make_shared<F>(std::move(function));
    Task<void> task = (*keepAlive)();
    return detail::spawnRoot(std::move(task), std::move(source), std::move(keepAlive));
}

// ---------------------------------------------------------------------------
// Sleeping

class SleepAwaiter : public detail::AwaitableInTask {
public:
    SleepAwaiter(Duration duration, ScheduleFunction schedule, const char* where)
        : duration_(duration), schedule_(std::move(schedule)), where_(where) { }
    SleepAwaiter(SleepAwaiter&&) = default;
    ~SleepAwaiter();

    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        suspend(handle.promise(), handle);
    }
    void await_resume() const noexcept { }

private:
    struct State {
        detail::Waiter waiter;
    };
    void suspend(detail::PromiseBase&, std::coroutine_handle<>);

    Duration duration_;
    ScheduleFunction schedule_;
    const char* where_;
    std::shared_ptr<State> state_;
    CancelFunction cancelDelay_;
};

// Suspends the task for `duration`, measured by `schedule` (the continuous
// clock of `scheduleOnMainLoop`, or a test's manual clock). Even a zero
// sleep gives the main context a turn.
inline SleepAwaiter sleepFor(Duration duration, const ScheduleFunction& schedule,
    std::source_location where = std::source_location::current())
{
    return SleepAwaiter(duration, schedule, where.function_name());
}

// ---------------------------------------------------------------------------
// Adapting callbacks

namespace detail {

template <typename T>
struct CallbackState : std::enable_shared_from_this<CallbackState<T>> {
    // Any thread: the first answer wins; the task is woken on the main context.
    void settle(std::optional<T> answer)
    {
        {
            std::lock_guard lock(mutex);
            if (settled)
                return;
            settled = true;
            value = std::move(answer);
        }
        postToMainContext([self = this->shared_from_this()] { self->waiter.wake(); });
    }
    std::optional<T> take()
    {
        std::lock_guard lock(mutex);
        return std::move(value);
    }

    std::mutex mutex;
    bool settled = false;
    std::optional<T> value;
    Waiter waiter; // main thread only
};

// Shared by the copies of one Promise: when the last one goes without an
// answer, the task is woken with none rather than left waiting for ever.
template <typename T>
struct Resolver {
    explicit Resolver(std::shared_ptr<CallbackState<T>> state) : state(std::move(state)) { }
    ~Resolver() { state->settle(std::nullopt); }
    std::shared_ptr<CallbackState<T>> state;
};

} // namespace detail

// The answering side of `withCallback`. Copies share one answer; resolving
// again is ignored. Safe to use from any thread.
template <typename T>
class Promise {
public:
    void resolve(T value) const { resolver_->state->settle(std::optional<T>(std::move(value))); }

private:
    template <typename>
    friend class CallbackAwaiter;
    explicit Promise(std::shared_ptr<detail::CallbackState<T>> state)
        : resolver_(std::make_shared<detail::Resolver<T>>(std::move(state))) { }
    std::shared_ptr<detail::Resolver<T>> resolver_;
};

template <typename T>
class CallbackAwaiter : public detail::AwaitableInTask {
public:
    CallbackAwaiter(std::function<void(Promise<T>)> start, const char* where)
        : start_(std::move(start)), where_(where) { }
    CallbackAwaiter(CallbackAwaiter&&) noexcept = default;
    ~CallbackAwaiter()
    {
        if (state_)
            state_->waiter.abandon();
    }

    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        if (detail::endIfCancelled(handle.promise()))
            return;
        state_ = std::make_shared<detail::CallbackState<T>>();
        state_->waiter.suspend(handle, handle.promise(), where_);
        // Last, and from locals: the callback may cancel this very task, and
        // then this awaiter is gone when it returns.
        auto start = std::move(start_);
        start(Promise<T>(state_));
    }
    // None when every copy of the promise was dropped without an answer.
    std::optional<T> await_resume() { return state_->take(); }

protected:
    // The wait began and no answer has come.
    bool isWaiting() const
    {
        if (!state_)
            return false;
        std::lock_guard lock(state_->mutex);
        return !state_->settled;
    }

private:
    std::function<void(Promise<T>)> start_;
    const char* where_;
    std::shared_ptr<detail::CallbackState<T>> state_;
};

// Turns any callback API into an awaitable: `start` runs once the task has
// suspended and hands the promise to the API's callback; the task resumes on
// the main context with the first answer, on a later turn.
template <typename T>
CallbackAwaiter<T> withCallback(std::function<void(Promise<T>)> start,
    std::source_location where = std::source_location::current())
{
    return CallbackAwaiter<T>(std::move(start), where.function_name());
}

// A GLib `_async` call awaited by a task, with the GCancellable the call is
// given: the call is cancelled when the task ends before the call answered
// (the task was cancelled, which destroys this awaiter with its frame), so
// the work under it stops rather than running on for nobody; and when a
// cancellable it follows (a transfer's own, for time limits) is cancelled.
class GAsyncAwaiter : public CallbackAwaiter<GRef<GAsyncResult>> {
public:
    GAsyncAwaiter(GRef<GCancellable> cancellable, GRef<GCancellable> followed,
        std::function<void(Promise<GRef<GAsyncResult>>)> start, const char* where);
    GAsyncAwaiter(GAsyncAwaiter&& other) noexcept
        : CallbackAwaiter<GRef<GAsyncResult>>(std::move(other))
        , cancellable_(std::move(other.cancellable_))
        , followed_(std::move(other.followed_))
        , followHandler_(std::exchange(other.followHandler_, 0))
    {
    }
    ~GAsyncAwaiter();

private:
    // Held by the call's start and here; moved-from awaiters hold none.
    GRef<GCancellable> cancellable_;
    GRef<GCancellable> followed_;
    unsigned long followHandler_ = 0;
};

// For GLib's `_async` calls: `start` passes the cancellable, the callback and
// its data to the call; the task gets the GAsyncResult to give to the
// matching `_finish`.
//   auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
//       g_file_read_async(file, G_PRIORITY_DEFAULT, cancellable, done, data);
//   });
// Cancelling the task cancels the call; cancelling `alsoCancelledBy` does too,
// and the task then gets the call's answer, the cancellation error. GLib
// always calls back, so the answer is none only if the call never happened.
GAsyncAwaiter gAsync(std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)> start,
    GCancellable* alsoCancelledBy = nullptr, std::source_location where = std::source_location::current());

// ---------------------------------------------------------------------------
// Work on a worker thread

template <typename T>
class WorkerAwaiter : public detail::AwaitableInTask {
public:
    WorkerAwaiter(std::function<T()> work, const char* where) : work_(std::move(work)), where_(where) { }
    WorkerAwaiter(WorkerAwaiter&&) = default;
    ~WorkerAwaiter()
    {
        if (state_)
            state_->waiter.abandon();
    }

    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        if (detail::endIfCancelled(handle.promise()))
            return;
        state_ = std::make_shared<State>();
        state_->waiter.suspend(handle, handle.promise(), where_);
        detail::runInWorkerPool([state = state_, work = std::move(work_)]() mutable {
            try {
                if constexpr (std::is_void_v<T>)
                    work();
                else
                    state->result.emplace(work());
            } catch (...) {
                state->exception = std::current_exception();
            }
            // The state goes back with the answer, so that it is let go on
            // the main thread, where its waiter lives.
            detail::postToMainContext([state = std::move(state)] { state->waiter.wake(); });
        });
    }
    T await_resume()
    {
        if (state_->exception)
            std::rethrow_exception(state_->exception);
        if constexpr (!std::is_void_v<T>)
            return std::move(*state_->result);
    }

private:
    struct Empty { };
    struct State {
        std::conditional_t<std::is_void_v<T>, Empty, std::optional<T>> result;
        std::exception_ptr exception;
        detail::Waiter waiter;
    };
    std::function<T()> work_;
    const char* where_;
    std::shared_ptr<State> state_;
};

// Runs `work` on a worker thread and resumes the task on the main context
// with its result. `work` must capture plain data only (copies, never
// GObjects or objects the main thread goes on using). A cancelled task does
// not wait for the work: it ends at once and the result is dropped.
template <typename F>
auto runOnWorker(F work, std::source_location where = std::source_location::current())
    -> WorkerAwaiter<std::invoke_result_t<F&>>
{
    using T = std::invoke_result_t<F&>;
    return WorkerAwaiter<T>(std::function<T()>(std::move(work)), where.function_name());
}

} // namespace tavro
