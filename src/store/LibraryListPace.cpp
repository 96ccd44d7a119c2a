#include "store/LibraryListPace.h"

#include <glib.h>

#include <memory>

namespace tavro {

namespace {

// A piece and the frame drawn after it stay well within one frame's time,
// also on a busy machine.
constexpr Duration pieceBudget = std::chrono::milliseconds(5);
constexpr size_t rowsFirstShown = 100;

CancelFunction whenIdle(Action action)
{
    GSource* made = g_idle_source_new();
    // Below the frame clock's priority: frames due and input come first.
    g_source_set_priority(made, G_PRIORITY_DEFAULT_IDLE);
    g_source_set_callback(made,
        [](gpointer data) {
            (*static_cast<Action*>(data))();
            return gboolean(G_SOURCE_REMOVE);
        },
        new Action(std::move(action)), [](gpointer data) { delete static_cast<Action*>(data); });
    g_source_attach(made, nullptr);
    // The cancel function keeps its own reference, so that it stays harmless
    // once the source has run.
    std::shared_ptr<GSource> source(made, g_source_unref);
    return [source] { g_source_destroy(source.get()); };
}

} // namespace

LibraryListPace LibraryListPace::onMainLoop()
{
    return { whenIdle, pieceBudget, rowsFirstShown };
}

} // namespace tavro
