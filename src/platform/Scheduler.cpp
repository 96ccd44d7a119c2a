#include "platform/Scheduler.h"

#include "platform/Logger.h"
#include "platform/MainLoopWatch.h"

#include <glib.h>

#include <ctime>
#include <exception>
#include <memory>
#include <utility>

namespace tavro {

namespace {

const Logger& schedulerLog()
{
    static const Logger logger("Tasks");
    return logger;
}

// GLib's timers run on the monotonic clock, which stops while the computer is
// suspended. A delay measured on the continuous clock therefore wakes at least
// this often to see whether a suspend has already used up its time.
constexpr Duration longestNap = std::chrono::seconds(60);

// One pending delay. The GSource's callback data holds it while the delay is
// pending; the cancel function holds it too, but once the delay has ended
// (run or cancelled) it holds nothing of the action any more.
struct PendingDelay {
    Duration deadline {};
    Action action;
    // The action's type: a lambda's names the function it was written in,
    // which is how the main loop's watch tells one delay from another.
    const char* name = nullptr;
    GSource* source = nullptr; // owned reference until the delay ends

    // Ends the delay without running it. Safe to call again.
    void end()
    {
        // Dropping the action may run destructors that cancel this very
        // delay again: take it out before letting it go.
        Action dropped = std::move(action);
        action = nullptr;
        if (GSource* owned = std::exchange(source, nullptr)) {
            g_source_destroy(owned);
            g_source_unref(owned);
        }
    }
};

gint64 readyTimeAfter(Duration remaining)
{
    Duration nap = std::min(remaining, longestNap);
    // Round up so that the wake-up never comes before the deadline.
    auto micros = std::chrono::ceil<std::chrono::microseconds>(nap).count();
    return g_get_monotonic_time() + micros;
}

gboolean dispatchDelay(GSource* source, GSourceFunc, gpointer data)
{
    // A copy: ending the delay below frees the callback data.
    std::shared_ptr<PendingDelay> pending = *static_cast<std::shared_ptr<PendingDelay>*>(data);
    PendingDelay& delay = *pending;
    Duration remaining = delay.deadline - continuousNow();
    if (remaining > Duration::zero()) {
        // Woken early: a long delay's periodic check, or a monotonic clock
        // that ran ahead of a deadline counted in nanoseconds.
        g_source_set_ready_time(source, readyTimeAfter(remaining));
        return G_SOURCE_CONTINUE;
    }
    Action action = std::move(delay.action);
    delay.end();
    if (!action)
        return G_SOURCE_REMOVE;
    MainLoopWatch::Activity activity(delay.name);
    try {
        action();
    } catch (const std::exception& exception) {
        schedulerLog().fault("A delayed action threw: {}", exception.what());
    } catch (...) {
        schedulerLog().fault("A delayed action threw");
    }
    return G_SOURCE_REMOVE;
}

GSourceFuncs delaySourceFuncs = {
    nullptr, // prepare: the ready time alone decides
    nullptr, // check
    dispatchDelay,
    nullptr, // finalize
    nullptr,
    nullptr,
};

void releaseDelay(gpointer data)
{
    delete static_cast<std::shared_ptr<PendingDelay>*>(data);
}

} // namespace

Duration continuousNow()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

CancelFunction scheduleOnMainLoop(Duration duration, Action action)
{
    auto delay = std::make_shared<PendingDelay>();
    delay->deadline = continuousNow() + std::max(duration, Duration::zero());
    delay->action = std::move(action);
    delay->name = delay->action.target_type().name();

    GSource* source = g_source_new(&delaySourceFuncs, sizeof(GSource));
    g_source_set_static_name(source, delay->name);
    // The callback data is a heap copy of the shared pointer; GLib frees it
    // when the source is destroyed, which is what lets go of the action.
    g_source_set_callback(source, nullptr, new std::shared_ptr<PendingDelay>(delay), releaseDelay);
    // A zero delay is ready at once, yet only runs when the main context next
    // dispatches: never inside this call.
    g_source_set_ready_time(source, readyTimeAfter(delay->deadline - continuousNow()));
    delay->source = source;
    g_source_attach(source, g_main_context_default());

    // The cancel function runs on the main thread, as the action does: a
    // cancel made before the source is dispatched always wins.
    return [delay] { delay->end(); };
}

CancelFunction scheduleWhenIdle(Action action)
{
    struct Idle {
        Action action;
        const char* name;
    };
    const char* name = action.target_type().name();
    GSource* made = g_idle_source_new();
    g_source_set_priority(made, G_PRIORITY_DEFAULT_IDLE);
    g_source_set_static_name(made, name);
    g_source_set_callback(made,
        [](gpointer data) {
            auto& idle = *static_cast<Idle*>(data);
            MainLoopWatch::Activity activity(idle.name);
            // Moved out first: the action may cancel itself.
            Action action = std::move(idle.action);
            if (action)
                action();
            return gboolean(G_SOURCE_REMOVE);
        },
        new Idle { std::move(action), name }, [](gpointer data) { delete static_cast<Idle*>(data); });
    g_source_attach(made, nullptr);
    // The cancel function keeps its own reference, so that it stays harmless
    // once the source has run.
    std::shared_ptr<GSource> source(made, g_source_unref);
    return [source] { g_source_destroy(source.get()); };
}

} // namespace tavro
