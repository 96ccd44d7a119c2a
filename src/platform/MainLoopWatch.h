// A watch over the main loop, for development. While the program's debug
// messages are shown (G_MESSAGES_DEBUG=com.tavro.browser) it logs, under
// "MainLoop", every stretch of more than 50 ms in which the main loop could
// not get to drawing a frame, with what the main thread was running then:
// the name of the source being dispatched, the program's own work in it (a
// delay, a task resumed after a wait) and the main thread's stack. With the
// messages hidden nothing of it runs.
//
// How it sees a hold: a beat that asks to run every 10 ms at a priority just
// after the toolkit's drawing comes late by as long as the loop was busy with
// anything that outranks a frame: one long callback, or a flood of short
// ones. A thread of its own looks at the main thread while the beat is
// overdue; GLib tells the dispatching source only to the thread running it,
// so that thread is asked through a signal, whose handler notes the source's
// name and the stack.
#pragma once

#include <atomic>
#include <chrono>

namespace tavro::MainLoopWatch {

// Starts the watch when the program's debug messages are shown. Main thread.
void startIfDebugging();
// Starts it with this threshold whatever the messages; while it runs, a
// second start changes nothing. Main thread.
void start(std::chrono::milliseconds threshold = std::chrono::milliseconds(50));
// Stops it and waits for its thread. Main thread.
void stop();
bool isRunning();

// How many times the watch has looked at a main loop held past the
// threshold. A test's hold lasts until the watch has seen it.
unsigned looksTaken();
// Waits until the watch has taken more looks than `seen`, for at most
// `limit`; tells whether it has.
bool awaitLookAfter(unsigned seen, std::chrono::milliseconds limit);

namespace detail {
extern std::atomic<bool> watching;
const char* exchangeActivity(const char* name) noexcept;
}

// Names the program's own work that the main thread runs while this lives,
// for the watch's reports. `name` is static text: a function's name from
// std::source_location, or a type's name from typeid (a lambda's names the
// function it was written in). One load of a flag while the watch is off.
// Main thread only.
class Activity {
public:
    explicit Activity(const char* name) noexcept
    {
        if (detail::watching.load(std::memory_order_relaxed)) {
            previous_ = detail::exchangeActivity(name);
            entered_ = true;
        }
    }
    ~Activity()
    {
        if (entered_)
            detail::exchangeActivity(previous_);
    }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

private:
    const char* previous_ = nullptr;
    bool entered_ = false;
};

} // namespace tavro::MainLoopWatch
