#include "platform/Task.h"

#include "platform/Logger.h"
#include "platform/MainLoopWatch.h"

#include <glib.h>

#include <algorithm>

namespace tavro {

namespace detail {

struct CancellationState {
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

// What stays of a spawned task after its frame is gone, for its handles.
struct RootState {
    std::coroutine_handle<> frame; // owned until the task ends
    CancellationSource source;
    std::shared_ptr<void> keepAlive; // the lambda the task's body lives in
    bool done = false;
};

} // namespace detail

namespace {

const Logger& taskLog()
{
    static const Logger logger("Tasks");
    return logger;
}

void logUncaught(const std::exception_ptr& exception) noexcept
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& caught) {
        taskLog().fault("A task ended by an uncaught exception: {}", caught.what());
    } catch (...) {
        taskLog().fault("A task ended by an uncaught exception");
    }
}

// Ends a root task: destroying its frame destroys, through the Task objects
// it holds, every frame of the chain below it.
void endRoot(std::shared_ptr<detail::RootState> root) noexcept
{
    if (root->done)
        return;
    // Marked first: the frames' destructors may cancel this task again.
    root->done = true;
    if (auto frame = std::exchange(root->frame, nullptr))
        frame.destroy();
    root->keepAlive.reset();
}

gboolean runPosted(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void freePosted(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

void runJob(gpointer data, gpointer)
{
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
    (*job)();
}

void asyncReady(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Promise<GRef<GAsyncResult>>> promise(static_cast<Promise<GRef<GAsyncResult>>*>(data));
    promise->resolve(GRef<GAsyncResult>::retain(result));
}

} // namespace

// ---------------------------------------------------------------------------
// Cancellation

bool CancellationToken::isCancelled() const
{
    return state_ && state_->cancelled;
}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_))
    , id_(std::exchange(other.id_, 0))
{
}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        if (auto state = state_.lock())
            state->callbacks.erase(id_);
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration()
{
    if (auto state = state_.lock())
        state->callbacks.erase(id_);
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    Registration registration;
    if (!state_)
        return registration;
    if (state_->cancelled) {
        callback();
        return registration;
    }
    registration.state_ = state_;
    registration.id_ = state_->nextId++;
    state_->callbacks.emplace(registration.id_, std::move(callback));
    return registration;
}

CancellationSource::CancellationSource()
    : state_(std::make_shared<detail::CancellationState>())
{
}

void CancellationSource::cancel() const
{
    // Held here: ending a task may destroy the last other owner of the state,
    // or this very source.
    auto state = state_;
    if (state->cancelled)
        return;
    state->cancelled = true;
    // One at a time out of the map, so that a callback that ends a task (and
    // with it other registrations) never leaves a stale one to call.
    while (!state->callbacks.empty()) {
        auto node = state->callbacks.extract(state->callbacks.begin());
        try {
            node.mapped()();
        } catch (...) {
            logUncaught(std::current_exception());
        }
    }
}

bool CancellationSource::isCancelled() const
{
    return state_->cancelled;
}

// ---------------------------------------------------------------------------
// Chains of tasks

namespace detail {

void endChain(PromiseBase& task) noexcept
{
    PromiseBase* top = &task;
    while (top->parent)
        top = top->parent;
    if (auto root = top->root)
        endRoot(std::move(root));
}

bool endIfCancelled(PromiseBase& task) noexcept
{
    if (!task.token.isCancelled())
        return false;
    endChain(task);
    return true;
}

void resumeUnlessCancelled(PromiseBase& task, std::coroutine_handle<> handle) noexcept
{
    if (task.token.isCancelled())
        endChain(task);
    else
        handle.resume();
}

std::coroutine_handle<> finishTask(PromiseBase& task) noexcept
{
    if (task.root) {
        auto root = task.root;
        if (task.exception)
            logUncaught(task.exception);
        endRoot(std::move(root));
        return std::noop_coroutine();
    }
    PromiseBase& parent = *task.parent;
    if (parent.token.isCancelled()) {
        endChain(parent);
        return std::noop_coroutine();
    }
    return task.continuation;
}

std::coroutine_handle<> startChild(PromiseBase& child, std::coroutine_handle<> childHandle,
    PromiseBase& parent, std::coroutine_handle<> parentHandle) noexcept
{
    if (parent.token.isCancelled()) {
        endChain(parent);
        return std::noop_coroutine();
    }
    child.parent = &parent;
    child.continuation = parentHandle;
    child.token = parent.token;
    return childHandle;
}

void postToMainContext(std::function<void()> job)
{
    GSource* source = g_idle_source_new();
    g_source_set_static_name(source, "[tavro] task wake-up");
    // Default priority, not idle: an answer should not wait behind drawing.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runPosted, new std::function<void()>(std::move(job)), freePosted);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void runInWorkerPool(std::function<void()> job)
{
    // A few threads are enough for the work that leaves the main thread
    // (conversions, copies, decoding); more would only compete for cores.
    static GThreadPool* pool = g_thread_pool_new(runJob, nullptr,
        static_cast<gint>(std::clamp(g_get_num_processors(), 2u, 4u)), FALSE, nullptr);
    g_thread_pool_push(pool, new std::function<void()>(std::move(job)), nullptr);
}

void Waiter::suspend(std::coroutine_handle<> handle, PromiseBase& task, const char* where)
{
    handle_ = handle;
    task_ = &task;
    where_ = where;
    registration_ = task.token.onCancel([this] { cancelled(); });
}

void Waiter::wake() noexcept
{
    if (!handle_)
        return;
    auto handle = std::exchange(handle_, nullptr);
    auto* task = std::exchange(task_, nullptr);
    registration_ = {};
    // By value: resuming may destroy this waiter.
    MainLoopWatch::Activity activity(where_);
    resumeUnlessCancelled(*task, handle);
}

void Waiter::abandon() noexcept
{
    handle_ = nullptr;
    task_ = nullptr;
    registration_ = {};
}

void Waiter::cancelled() noexcept
{
    if (!handle_)
        return;
    handle_ = nullptr;
    auto* task = std::exchange(task_, nullptr);
    // Last: ending the chain may destroy this waiter.
    endChain(*task);
}

TaskHandle spawnRoot(Task<void> task, CancellationSource source, std::shared_ptr<void> keepAlive)
{
    auto root = std::make_shared<RootState>();
    root->source = source;
    root->keepAlive = std::move(keepAlive);
    auto handle = std::exchange(task.handle_, nullptr);
    root->frame = handle;
    TaskHandle result(root);
    if (!handle || source.isCancelled()) {
        endRoot(root);
        return result;
    }
    handle.promise().root = root;
    handle.promise().token = source.token();
    handle.resume();
    return result;
}

} // namespace detail

// ---------------------------------------------------------------------------
// Handles and awaitables

void TaskHandle::cancel() const
{
    if (root_)
        root_->source.cancel();
}

bool TaskHandle::isDone() const
{
    return !root_ || root_->done;
}

SleepAwaiter::~SleepAwaiter()
{
    if (cancelDelay_)
        cancelDelay_();
    if (state_)
        state_->waiter.abandon();
}

void SleepAwaiter::suspend(detail::PromiseBase& task, std::coroutine_handle<> handle)
{
    if (detail::endIfCancelled(task))
        return;
    state_ = std::make_shared<State>();
    state_->waiter.suspend(handle, task, where_);
    std::weak_ptr<State> weakState = state_;
    const ScheduleFunction& schedule = schedule_ ? schedule_ : ScheduleFunction(scheduleOnMainLoop);
    cancelDelay_ = schedule(duration_, [weakState] {
        if (auto state = weakState.lock())
            state->waiter.wake();
    });
}

GAsyncAwaiter::GAsyncAwaiter(GRef<GCancellable> cancellable, GRef<GCancellable> followed,
    std::function<void(Promise<GRef<GAsyncResult>>)> start, const char* where)
    : CallbackAwaiter<GRef<GAsyncResult>>(std::move(start), where)
    , cancellable_(std::move(cancellable))
    , followed_(std::move(followed))
{
    if (followed_) {
        // Runs at once when the followed one is already cancelled. The
        // handler holds no reference: it is disconnected before ours goes.
        followHandler_ = g_cancellable_connect(followed_.get(),
            G_CALLBACK(+[](GCancellable*, gpointer own) { g_cancellable_cancel(static_cast<GCancellable*>(own)); }),
            cancellable_.get(), nullptr);
    }
}

GAsyncAwaiter::~GAsyncAwaiter()
{
    if (followHandler_)
        g_cancellable_disconnect(followed_.get(), followHandler_);
    // The task is gone while the call still runs: stop it. Its answer then
    // reaches only the promise's state, which no task waits on.
    if (cancellable_ && isWaiting())
        g_cancellable_cancel(cancellable_.get());
}

GAsyncAwaiter gAsync(std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)> start, GCancellable* alsoCancelledBy,
    std::source_location where)
{
    auto cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    return GAsyncAwaiter(cancellable, alsoCancelledBy ? GRef<GCancellable>::retain(alsoCancelledBy) : GRef<GCancellable>(),
        [start = std::move(start), kept = cancellable](Promise<GRef<GAsyncResult>> promise) {
            // GLib calls back exactly once; the callback frees this copy.
            start(kept.get(), asyncReady, new Promise<GRef<GAsyncResult>>(std::move(promise)));
        },
        where.function_name());
}

} // namespace tavro
