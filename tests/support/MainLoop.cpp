#include "support/MainLoop.h"

#include <glib.h>

#include <algorithm>

namespace tavro {

namespace {

gboolean markTimedOut(gpointer data)
{
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

bool runMainLoopUntil(std::function<bool()> done, Duration timeout)
{
    GMainContext* context = g_main_context_default();
    bool timedOut = false;
    // The time-out is a source of its own, so that a blocking iteration
    // always has something that wakes it.
    auto millis = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<decltype(millis)>(millis, 0)));
    g_source_set_callback(timer, markTimedOut, &timedOut, nullptr);
    g_source_attach(timer, context);

    bool reached = done();
    while (!reached && !timedOut) {
        g_main_context_iteration(context, TRUE);
        reached = done();
    }

    g_source_destroy(timer);
    g_source_unref(timer);
    return reached;
}

bool runMainLoopUntilSeen(std::function<bool()> seen, Duration timeout)
{
    // A repeating source wakes the blocking iterations, so the question is
    // asked again even while nothing else happens in this process.
    guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = runMainLoopUntil(std::move(seen), timeout);
    g_source_remove(wake);
    return reached;
}

bool runQueuedWork()
{
    bool ran = false;
    guint idle = g_idle_add_full(G_PRIORITY_LOW, [](gpointer ran) {
        *static_cast<bool*>(ran) = true;
        return gboolean(G_SOURCE_REMOVE);
    }, &ran, nullptr);
    if (runMainLoopUntil([&] { return ran; }))
        return true;
    g_source_remove(idle);
    return false;
}

} // namespace tavro
