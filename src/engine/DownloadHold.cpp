/*
 * Follows a download through its signals until someone takes it over, recording what happened in a
 * State attached to the download. Both hold and refuse create that State on demand; release
 * detaches it and hands over the record, while refuse leaves it attached to keep receiving
 * destination questions. The cancelled mark is stored apart from the State, so it survives release
 * and also covers downloads never held.
 */
#include "engine/DownloadHold.h"

#include <webkit/webkit.h>

#include <utility>

namespace tavro {

struct DownloadHold::State {
    gulong decideDestination = 0;
    gulong failed = 0;
    gulong finished = 0;
    bool isRefused = false;
    std::optional<std::string> waitingName;
    GError* failure = nullptr;
    bool hasFinished = false;

    ~State()
    {
        if (failure)
            g_error_free(failure);
    }
};

namespace {

GQuark holdQuark()
{
    static GQuark quark = g_quark_from_static_string("tavro-download-hold");
    return quark;
}

GQuark cancelledQuark()
{
    static GQuark quark = g_quark_from_static_string("tavro-download-cancelled");
    return quark;
}

} // namespace

DownloadHold::State* DownloadHold::stateOf(WebKitDownload* download)
{
    return static_cast<State*>(g_object_get_qdata(G_OBJECT(download), holdQuark()));
}

// A second call finds the existing state, so the signals are connected once per download.
DownloadHold::State& DownloadHold::ensureState(WebKitDownload* download)
{
    if (State* existing = stateOf(download))
        return *existing;
    auto* state = new State();
    // The engine's handlers go before the download's data does, so the
    // state outlives every call of its handlers.
    g_object_set_qdata_full(G_OBJECT(download), holdQuark(), state, [](gpointer data) { delete static_cast<State*>(data); });
    state->decideDestination = g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), state);
    state->failed = g_signal_connect(download, "failed", G_CALLBACK(onFailed), state);
    state->finished = g_signal_connect(download, "finished", G_CALLBACK(onFinished), state);
    return *state;
}

void DownloadHold::hold(WebKitDownload* download)
{
    if (download)
        ensureState(download);
}

DownloadHold::Released DownloadHold::release(WebKitDownload* download)
{
    Released released;
    State* state = download ? stateOf(download) : nullptr;
    // A refused download also gives an empty record, and its handlers stay connected.
    if (!state || state->isRefused)
        return released;
    g_signal_handler_disconnect(download, state->decideDestination);
    g_signal_handler_disconnect(download, state->failed);
    g_signal_handler_disconnect(download, state->finished);
    // Stealing detaches the pointer without running its delete callback, so the unique_ptr below
    // becomes the sole owner.
    g_object_steal_qdata(G_OBJECT(download), holdQuark());
    std::unique_ptr<State> taken(state);
    released.waitingName = std::move(taken->waitingName);
    // The error passes to the caller; the null left behind keeps the State destructor from freeing
    // it too.
    released.failure.reset(std::exchange(taken->failure, nullptr));
    released.hasFinished = taken->hasFinished;
    return released;
}

void DownloadHold::refuse(WebKitDownload* download)
{
    if (!download)
        return;
    State& state = ensureState(download);
    if (state.isRefused)
        return;
    // Set before the cancel, so a handler that runs during it already sees the refusal.
    state.isRefused = true;
    // Ends a destination question that waits, and the network load behind it.
    cancel(download);
}

void DownloadHold::cancel(WebKitDownload* download)
{
    if (!download || g_object_get_qdata(G_OBJECT(download), cancelledQuark()))
        return;
    // Marked before the call, so a cancel nested inside it returns early.
    g_object_set_qdata(G_OBJECT(download), cancelledQuark(), GINT_TO_POINTER(1));
    webkit_download_cancel(download);
}

gboolean DownloadHold::onDecideDestination(WebKitDownload*, const char* suggestedName, gpointer data)
{
    auto* state = static_cast<State*>(data);
    // A refused download was cancelled already; the cancel ends the question.
    if (!state->isRefused)
        state->waitingName = suggestedName ? suggestedName : "";
    // Handled either way: the engine's own answer is the Downloads folder.
    return TRUE;
}

void DownloadHold::onFailed(WebKitDownload*, GError* error, gpointer data)
{
    auto* state = static_cast<State*>(data);
    // The first error is kept, as a copy because the signal's error belongs to its emitter.
    if (!state->failure && error)
        state->failure = g_error_copy(error);
}

void DownloadHold::onFinished(WebKitDownload*, gpointer data)
{
    static_cast<State*>(data)->hasFinished = true;
}

} // namespace tavro
