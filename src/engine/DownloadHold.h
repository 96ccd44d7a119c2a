// Keeps an engine download from writing anything while no one has placed it.
// The engine asks where a download goes as soon as it knows the file, and a
// question no one answers lets it write into the Downloads folder by itself.
// A held download's question waits until the download is handed to the
// download store (whose adapter answers it with a staging place) or refused
// (which cancels it and leaves any later question unanswered). The hold
// lives with the engine's download and is found through it.
//
// Every cancel of an engine download goes through here: the engine crashes
// on a second cancel of the same download.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitDownload WebKitDownload;

namespace tavro {

class DownloadHold {
public:
    // What happened to the download while it was held.
    struct Released {
        // The engine's destination question waits for an answer: its name.
        std::optional<std::string> waitingName;
        std::unique_ptr<GError, decltype(&g_error_free)> failure { nullptr, g_error_free };
        bool hasFinished = false; // the engine's last word came (also after a failure)
    };

    // Holds the download; once per download, from the engine's report that
    // it started (before the engine can ask where it goes).
    static void hold(WebKitDownload*);
    // Ends the hold for whoever takes the download over; a download never
    // held gives nothing to catch up on.
    static Released release(WebKitDownload*);
    // Cancels the download, held or not, and keeps it from ever being placed.
    static void refuse(WebKitDownload*);
    // Cancels the download unless it was cancelled already.
    static void cancel(WebKitDownload*);

private:
    struct State;
    static State* stateOf(WebKitDownload*);
    static State& ensureState(WebKitDownload*);
    static gboolean onDecideDestination(WebKitDownload*, const char* suggestedName, gpointer state);
    static void onFailed(WebKitDownload*, GError*, gpointer state);
    static void onFinished(WebKitDownload*, gpointer state);
};

} // namespace tavro
