// The newest visits and every bookmark as plain rows, read in one snapshot
// through a read-only connection of its own: what a worker thread reads while
// the main context goes on writing. It knows no models, so nothing it makes
// belongs to the main context's identity map; its rows are the ones the
// context's `fetchVisits` and `fetchBookmarks` would read from the file, not
// counting unsaved changes.
#pragma once

#include "platform/Scheduler.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct StoreSnapshot {
    struct VisitRow {
        int64_t persistentID = 0;
        std::string url; // as stored, not yet parsed
        std::string title;
        Date visitedAt;
    };
    struct BookmarkRow {
        int64_t persistentID = 0;
        std::string url;
        std::string title;
        Date createdAt;
    };

    std::vector<VisitRow> visits; // newest first; the later id first at equal times
    std::vector<BookmarkRow> bookmarks; // by id

    // What to read: the latest `visitLimit` visits (none for 0), and the
    // bookmarks or none of them.
    struct Parts {
        std::size_t visitLimit = 0;
        bool bookmarks = false;
    };
    // Reads the store file; may run on any thread. None when the file cannot
    // be opened or read (the reason is logged).
    static std::optional<StoreSnapshot> read(const std::string& storeFile, Parts);
};

} // namespace tavro
