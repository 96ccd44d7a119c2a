/*
 * Follows coroutine tasks from creation to their end: made lazily, started by spawn, suspended on
 * a sleep, a callback, a worker thread or a GIO call, then finished, failed or cancelled. The
 * fixture's tests move a manual clock and read a list of steps, so their order is exact. The later
 * ones run the real main loop, since answers from other threads and from GIO come back through it.
 * Frames hold references to test locals, which therefore have to outlive the tasks.
 */
#include "platform/Logger.h"
#include "support/ManualScheduler.h"
#include "platform/Task.h"
#include "support/MainLoop.h"

#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// Records, by its destruction, that the frame holding it is gone.
struct FrameGuard {
    // Keeps a reference and writes through it at the end, so the flag must outlive the coroutine
    // frame.
    explicit FrameGuard(bool& destroyed) : destroyed(destroyed) { }
    ~FrameGuard() { destroyed = true; }
    bool& destroyed;
};

// Gives each test its own manual clock and step list. The schedule function is made from the
// scheduler, so the scheduler has to be declared before it.
class Tasks : public testing::Test {
protected:
    ManualScheduler scheduler;
    ScheduleFunction schedule = scheduler.scheduleFunction();
    std::vector<std::string> steps;

    Task<int> sleepThenGive(int value, Duration duration, bool* frameGone = nullptr)
    {
        // Made only when the caller passes a flag. It lives in the frame, so it reports the end
        // whether the coroutine returns or is destroyed while it sleeps.
        std::optional<FrameGuard> guard;
        if (frameGone)
            guard.emplace(*frameGone);
        steps.push_back("child sleeps");
        co_await sleepFor(duration, schedule);
        steps.push_back("child woke");
        co_return value;
    }
};

// Collects fault messages for as long as it lives. The sink captures this, so the object must stay
// where it was made, and the destructor takes the sink out before the list is gone.
class FaultLog {
public:
    FaultLog()
    {
        Logger::setSinkForTesting([this](Logger::Level level, const std::string&, const std::string& message) {
            if (level == Logger::Level::fault)
                messages.push_back(message);
        });
    }
    ~FaultLog() { Logger::setSinkForTesting({}); }
    std::vector<std::string> messages;
};

} // namespace

TEST_F(Tasks, TasksAreLazyAndSpawnRunsTheBodyUpToItsFirstSuspension)
{
    // The coroutine reaches its captures through the lambda object, so body has to live until the
    // task ends. Tests that pass the lambda itself to spawn leave that to spawn.
    auto body = [this]() -> Task<void> {
        steps.push_back("start");
        int value = co_await sleepThenGive(7, 1s);
        steps.push_back("got " + std::to_string(value));
    };
    Task<void> made = body();
    EXPECT_TRUE(steps.empty()) << "calling a coroutine only makes it";

    TaskHandle handle = spawn(std::move(made));
    EXPECT_EQ(steps, (std::vector<std::string> { "start", "child sleeps" }));
    EXPECT_FALSE(handle.isDone());

    // The sleep is due at exactly 1s, so 999ms must wake nothing and one more millisecond must run
    // the child and then the waiting root within the same advance.
    scheduler.advance(999ms);
    EXPECT_EQ(steps.size(), 2u);
    scheduler.advance(1ms);
    EXPECT_EQ(steps, (std::vector<std::string> { "start", "child sleeps", "child woke", "got 7" }));
    EXPECT_TRUE(handle.isDone());
}

TEST_F(Tasks, AwaitedTasksHandBackValuesInOrder)
{
    std::vector<int> results;
    auto handle = spawn([&]() -> Task<void> {
        results.push_back(co_await sleepThenGive(1, 2s));
        results.push_back(co_await sleepThenGive(2, 1s));
        // A task that never suspends hands its value straight back.
        results.push_back(co_await [&]() -> Task<int> { co_return 3; }());
    });
    // The second sleep starts only once the first has ended, so it is due at 2 + 1 = 3s. At 2s
    // there is one result; at 3s the second arrives and the third follows without a further wait.
    scheduler.advance(2s);
    EXPECT_EQ(results, std::vector<int> { 1 });
    scheduler.advance(1s);
    EXPECT_EQ(results, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(handle.isDone());
}

TEST_F(Tasks, CancellingASuspendedChainEndsItWhereItWaitsAndReleasesEverything)
{
    bool rootGone = false, childGone = false;
    auto handle = spawn([&]() -> Task<void> {
        FrameGuard guard(rootGone);
        co_await sleepThenGive(1, 1s, &childGone);
        steps.push_back("root went on");
    });
    // The child's sleep is the one entry on the schedule, which shows that root and child are both
    // suspended when the cancel comes.
    ASSERT_EQ(scheduler.pendingCount(), 1u);

    handle.cancel();
    // Ended inside the call: frames destroyed, the sleep taken off the
    // schedule, nothing resumed.
    EXPECT_TRUE(childGone);
    EXPECT_TRUE(rootGone);
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // Goes far past the 1s sleep, so a resume left behind would show up in steps.
    scheduler.advance(1h);
    EXPECT_EQ(steps, std::vector<std::string> { "child sleeps" });
    // Cancelling a task that has already ended must change nothing.
    handle.cancel();
}

TEST_F(Tasks, ARunningTaskThatIsCancelledStopsAtItsNextSuspension)
{
    CancellationSource source;
    auto handle = spawn(
        [&]() -> Task<void> {
            steps.push_back("before");
            // The body cancels its own source while spawn is still running it. Cancelling cannot
            // cut off running code, so the next step is still recorded.
            source.cancel();
            steps.push_back("still running: cancellation waits for a suspension");
            // Even a zero sleep is a suspension, so the task ends here, before spawn returns and
            // before anything is scheduled.
            co_await sleepFor(0ns, schedule);
            steps.push_back("never");
        },
        source);
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "a cancelled task does not start its sleep";
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(Tasks, AChildFinishingAfterCancellationDoesNotResumeItsAwaiter)
{
    CancellationSource source;
    auto handle = spawn(
        [&]() -> Task<void> {
            // The child never sleeps, so the cancellation is first noticed when it finishes and
            // would hand control back. The awaiting body must then end in place of going on.
            co_await [&]() -> Task<void> {
                source.cancel();
                steps.push_back("child finished");
                co_return;
            }();
            steps.push_back("never");
        },
        source);
    EXPECT_EQ(steps, std::vector<std::string> { "child finished" });
    EXPECT_TRUE(handle.isDone());
}

TEST_F(Tasks, OneSourceCancelsEveryTaskBoundToIt)
{
    CancellationSource group;
    int woke = 0;
    // The three sleeps are all due at 1s. The two bound to the group lose theirs, so woke ends at
    // 1, counted by the outsider.
    auto sleeper = [&]() -> Task<void> {
        co_await sleepFor(1s, schedule);
        ++woke;
    };
    auto first = spawn(sleeper, group);
    auto second = spawn(sleeper, group);
    auto outsider = spawn(sleeper);

    group.cancel();
    EXPECT_TRUE(first.isDone());
    EXPECT_TRUE(second.isDone());
    scheduler.advance(1s);
    EXPECT_EQ(woke, 1);
    EXPECT_TRUE(outsider.isDone());

    // A source cancelled before the spawn never starts the task.
    auto late = spawn([&]() -> Task<void> {
        steps.push_back("never");
        co_return;
    },
        group);
    // The task counts as done although its body never ran, so a caller waiting for isDone is not
    // left hanging.
    EXPECT_TRUE(late.isDone());
    EXPECT_TRUE(steps.empty());
}

TEST_F(Tasks, ASpawnedTaskKeepsItselfAndItsLambdaAliveUntilItEnds)
{
    auto captured = std::make_shared<std::string>("kept");
    // The move below leaves the closure as the only owner, so this pointer tells whether the
    // lambda is still kept.
    std::weak_ptr<std::string> watch = captured;
    std::string seen;
    {
        // The handle is dropped at once: that must not cancel the task.
        spawn([captured = std::move(captured), &seen, this]() -> Task<void> {
            co_await sleepFor(1s, schedule);
            seen = *captured;
        });
    }
    EXPECT_FALSE(watch.expired());
    // The body reads its capture after the sleep, long after the spawn expression has ended. That
    // works only while the lambda is kept for it.
    scheduler.advance(1s);
    EXPECT_EQ(seen, "kept");
    EXPECT_TRUE(watch.expired()) << "the lambda is let go when the task ends";
}

TEST_F(Tasks, ExceptionsPassToTheAwaiterAndAreLoggedAtTheRoot)
{
    FaultLog log;
    // Named and kept in the test because two tasks call it, and each child still needs the lambda
    // when it wakes after 1s.
    auto failing = [this]() -> Task<int> {
        co_await sleepFor(1s, schedule);
        throw std::runtime_error("child failed");
    };
    std::string caught;
    auto catching = spawn([&]() -> Task<void> {
        try {
            co_await failing();
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    auto uncaught = spawn([&]() -> Task<void> {
        co_await failing();
        steps.push_back("never");
    });

    scheduler.advance(1s);
    EXPECT_EQ(caught, "child failed");
    EXPECT_TRUE(catching.isDone());
    EXPECT_TRUE(uncaught.isDone());
    EXPECT_TRUE(steps.empty());
    // Both children threw, but the exception caught inside its task is not logged. The one that
    // left its root is, which makes one message.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("child failed"), std::string::npos);
}

TEST(TaskSleep, AZeroSleepOnTheMainLoopYieldsATurn)
{
    bool resumed = false;
    auto handle = spawn([&]() -> Task<void> {
        co_await sleepFor(0ns, scheduleOnMainLoop);
        resumed = true;
    });
    // spawn has already returned, so the body was left suspended at the zero sleep and did not run
    // straight through.
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(runMainLoopUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(resumed);
}

TEST(TaskCallback, ResolveResumesOnALaterTurnWithTheFirstAnswerOnly)
{
    std::optional<Promise<int>> kept;
    std::optional<int> answer;
    bool resumed = false;
    auto handle = spawn([&]() -> Task<void> {
        // The promise is copied out of the callback so that the test can answer once the task is
        // suspended.
        answer = co_await withCallback<int>([&](Promise<int> promise) { kept = promise; });
        resumed = true;
    });
    // The callback runs inside spawn, as the task reaches its first suspension, so the promise is
    // already here.
    ASSERT_TRUE(kept);
    kept->resolve(1);
    // The answer 1 is already in, so this one is ignored, although the task has not resumed yet.
    kept->resolve(2);
    EXPECT_FALSE(resumed) << "resolving never runs the task inside the call";
    ASSERT_TRUE(runMainLoopUntil([&] { return resumed; }));
    EXPECT_EQ(answer, 1);
}

TEST(TaskCallback, APromiseDroppedWithoutAnAnswerResumesWithNone)
{
    std::optional<Promise<std::string>> kept;
    // The outer optional tells whether the task resumed at all, the inner one whether it got an
    // answer. One level alone could not tell "still waiting" from "resumed with none".
    std::optional<std::optional<std::string>> answer;
    auto handle = spawn([&]() -> Task<void> {
        answer = co_await withCallback<std::string>([&](Promise<std::string> promise) { kept = promise; });
    });
    // The callback's own copy is gone by now, so this drops the last one. That has to wake the
    // task, or it would wait for ever.
    kept.reset();
    ASSERT_TRUE(runMainLoopUntil([&] { return handle.isDone(); }));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST(TaskCallback, AnAnswerFromAnotherThreadResumesOnTheMainThread)
{
    auto mainThread = std::this_thread::get_id();
    std::thread::id resumedOn;
    std::optional<int> answer;
    std::thread answering;
    auto handle = spawn([&]() -> Task<void> {
        answer = co_await withCallback<int>([&](Promise<int> promise) {
            // The thread takes its own copy of the promise and may answer while the main thread is
            // still inside spawn.
            answering = std::thread([promise] { promise.resolve(42); });
        });
        resumedOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return handle.isDone(); }));
    answering.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(resumedOn, mainThread);
}

TEST(TaskCallback, ACancelledWaitIgnoresTheLaterAnswer)
{
    std::optional<Promise<int>> kept;
    bool resumed = false, frameGone = false;
    auto handle = spawn([&]() -> Task<void> {
        FrameGuard guard(frameGone);
        co_await withCallback<int>([&](Promise<int> promise) { kept = promise; });
        resumed = true;
    });
    handle.cancel();
    EXPECT_TRUE(frameGone);
    // The frame is already destroyed, so answering must not reach into it. Dropping the promise
    // next must not wake anything either.
    kept->resolve(5);
    kept.reset();
    bool marker = false;
    // A wrong resume would come on a later turn of the loop, so the loop runs on until this marker
    // before resumed is checked.
    auto cancelMarker = scheduleOnMainLoop(5ms, [&] { marker = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_FALSE(resumed);
}

TEST(TaskWorker, WorkRunsOffTheMainThreadAndTheTaskResumesOnIt)
{
    auto mainThread = std::this_thread::get_id();
    std::thread::id workedOn, resumedOn;
    int result = 0;
    bool voidRan = false;
    auto handle = spawn([&]() -> Task<void> {
        result = co_await runOnWorker([&workedOn] {
            // Written on the worker and compared only after the task has resumed and ended, so the
            // two threads do not use it at the same time.
            workedOn = std::this_thread::get_id();
            return 6 * 7;
        });
        // Work without a result is awaited in the same way; the next line runs only once it is
        // finished.
        co_await runOnWorker([&voidRan] { voidRan = true; });
        resumedOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(voidRan);
    EXPECT_NE(workedOn, mainThread);
    EXPECT_EQ(resumedOn, mainThread);
}

TEST(TaskWorker, AFailureOnTheWorkerIsThrownInTheTask)
{
    std::string caught;
    auto handle = spawn([&]() -> Task<void> {
        try {
            // The exception starts on another thread and is caught by an ordinary handler around
            // the co_await, so it has to be carried over and thrown again where the task resumes.
            co_await runOnWorker([]() -> int { throw std::runtime_error("worker failed"); });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(caught, "worker failed");
}

TEST(TaskWorker, ACancelledTaskDoesNotWaitForItsWorker)
{
    std::mutex gate;
    // Holding the gate keeps the work from finishing before hold.unlock(). The order is then
    // certain: the task is cancelled first and the worker's answer comes later.
    std::unique_lock hold(gate);
    // Atomic because the worker sets it while the main thread keeps reading it in the loop
    // condition.
    std::atomic<bool> workFinished = false;
    bool resumed = false;
    auto handle = spawn([&]() -> Task<void> {
        co_await runOnWorker([&] {
            std::lock_guard wait(gate);
            workFinished = true;
        });
        resumed = true;
    });
    handle.cancel();
    EXPECT_TRUE(handle.isDone()) << "ended while the work is still blocked";
    hold.unlock();
    // The work uses locals of this test by reference, so the test waits for it even though the
    // task no longer does.
    ASSERT_TRUE(runMainLoopUntil([&] { return workFinished.load(); }));
    // Let the worker's answer reach the main context, then prove it is dropped.
    bool marker = false;
    auto cancelMarker = scheduleOnMainLoop(5ms, [&] { marker = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_FALSE(resumed);
}

namespace {

// A pipe whose read end a GIO stream reads: a read waits until the test
// writes, so only cancellation ends it early.
struct QuietPipe {
    GRef<GInputStream> stream;
    int writeEnd = -1;

    QuietPipe()
    {
        int ends[2];
        // On failure writeEnd stays -1 and the stream stays empty, so the destructor has nothing
        // to close.
        if (pipe(ends) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        // Adopting takes over the reference the new stream comes with. The true argument makes the
        // stream close the read end itself, which leaves only the write end to this struct.
        stream = GRef<GInputStream>::adopt(g_unix_input_stream_new(ends[0], true));
        writeEnd = ends[1];
    }
    ~QuietPipe()
    {
        if (writeEnd >= 0)
            close(writeEnd);
    }
};

// Reads from the pipe; says how the read ended, or marks that the body went
// on when the task should have ended first.
Task<void> readPipe(QuietPipe& pipe, GCancellable* followed, GRef<GCancellable>& given, std::string& ended, bool& frameGone)
{
    // The frame keeps references to what is passed in, and uses them after the suspension, so all
    // of it must outlive the task.
    FrameGuard guard(frameGone);
    GInputStream* stream = pipe.stream.get();
    auto result = co_await gAsync(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            // Takes a reference of its own, so the test can still look at the cancellable after
            // the frame is destroyed.
            given = GRef<GCancellable>::retain(cancellable);
            // Reads at most 16 bytes and is answered as soon as some are there, so the five bytes
            // of "hello" are enough.
            g_input_stream_read_bytes_async(stream, 16, G_PRIORITY_DEFAULT, cancellable, done, data);
        },
        followed);
    GError* error = nullptr;
    // Without a result there is neither data nor an error. g_error_matches says no to a null
    // error, so that case ends as "failed" and is not mistaken for a cancellation.
    GBytes* bytes = result ? g_input_stream_read_bytes_finish(stream, result->get(), &error) : nullptr;
    if (bytes) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // The bytes have no closing zero, so the size is passed along. The text is copied before
        // the bytes are released.
        ended = std::string(data, size);
        g_bytes_unref(bytes);
    } else {
        ended = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "cancelled" : "failed";
        g_clear_error(&error);
    }
}

} // namespace

TEST(TaskGAsync, EndingTheTaskOrWhatItFollowsCancelsTheCallUnderIt)
{
    enum class End { answered, taskCancelled, followedCancelled, followedCancelledBefore };
    struct Row {
        const char* name;
        End end;
        const char* ended; // what the body saw; empty: it never went on
    } rows[] = {
        { "a call answered resumes the task", End::answered, "hello" },
        { "cancelling the task stops the read and nothing runs after", End::taskCancelled, "" },
        { "a followed cancellable cancelled ends the call with cancellation", End::followedCancelled, "cancelled" },
        { "one cancelled before the call starts it cancelled", End::followedCancelledBefore, "cancelled" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        QuietPipe pipe;
        auto followed = GRef<GCancellable>::adopt(g_cancellable_new());
        // Cancelled before spawn, so the call meets a cancellable that has already fired.
        if (row.end == End::followedCancelledBefore)
            g_cancellable_cancel(followed.get());
        GRef<GCancellable> given;
        std::string ended;
        bool frameGone = false;
        // Runs the body as far as the start of the read, so given is filled by the time spawn
        // returns.
        auto handle = spawn(readPipe(pipe, followed.get(), given, ended, frameGone));
        ASSERT_TRUE(given) << "the call started with a cancellable";
        switch (row.end) {
        case End::answered:
            ASSERT_EQ(write(pipe.writeEnd, "hello", 5), 5);
            break;
        case End::taskCancelled:
            // Shows that the read is really under way, so the cancel below has something to stop.
            EXPECT_TRUE(g_input_stream_has_pending(pipe.stream.get()));
            handle.cancel();
            EXPECT_TRUE(frameGone) << "the task ended inside cancel";
            EXPECT_TRUE(g_cancellable_is_cancelled(given.get())) << "the call's cancellable too";
            break;
        case End::followedCancelled:
            // Only the call is cancelled here, not the task. The body therefore goes on and sees
            // the error, which gives "cancelled", while a cancelled task leaves ended empty.
            g_cancellable_cancel(followed.get());
            break;
        case End::followedCancelledBefore:
            break;
        }
        // The read is over once the stream is no longer busy: GIO clears that
        // as it answers, so with nothing written only cancellation ends it.
        ASSERT_TRUE(runMainLoopUntil([&] { return handle.isDone() && !g_input_stream_has_pending(pipe.stream.get()); }));
        // Gives work that is still queued its turn before the checks, so a body that wrongly went
        // on would show in ended.
        ASSERT_TRUE(runQueuedWork());
        EXPECT_EQ(ended, row.ended);
        EXPECT_TRUE(frameGone);
    }
}
