// Fetches the text of one filter list over HTTP(S): one session for the run,
// with no cookie jar and no cache, a cap on the body so that a broken or
// hostile server cannot fill the memory, and two time-outs (no progress for
// `idleTimeout`, the whole transfer longer than `transferTimeout`). The
// filter-list updater owns one and awaits its downloads one at a time.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "platform/Task.h"

#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tavro {

struct FilterListDownload {
    // Set when the transfer failed (no answer, time-out, a body over the
    // cap): why, in words for the log.
    std::optional<std::string> error;
    unsigned status = 0; // the HTTP status of the answer
    std::string body;
};

class FilterListDownloader {
public:
    struct Options {
        // The published lists are a few megabytes; a body over this is not
        // a filter list.
        std::size_t bodyLimit = 32 * 1024 * 1024;
        std::chrono::seconds idleTimeout { 30 };
        std::chrono::seconds transferTimeout { 180 };
        // Times the whole-transfer limit.
        ScheduleFunction schedule = scheduleOnMainLoop;
    };

    explicit FilterListDownloader(Options);
    FilterListDownloader() : FilterListDownloader(Options {}) { }
    ~FilterListDownloader();
    FilterListDownloader(const FilterListDownloader&) = delete;
    FilterListDownloader& operator=(const FilterListDownloader&) = delete;

    Task<FilterListDownload> download(std::string url);

private:
    struct Transfer;

    Options options_;
    GRef<SoupSession> session_;
};

} // namespace tavro
