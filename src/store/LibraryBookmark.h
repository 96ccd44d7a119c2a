// The Library's row of one bookmark, identified by the bookmark's persistent
// id, which is never reused.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <cstdint>
#include <string>

namespace tavro {

struct LibraryBookmark {
    int64_t id; // the bookmark's persistent id
    Url url;
    std::string title; // as stored; may be empty
    std::string host;
    Date createdAt;

    bool operator==(const LibraryBookmark&) const = default;
};

} // namespace tavro
