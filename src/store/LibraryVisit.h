// The Library's row of one history visit, identified by the visit's
// persistent id, which is never reused.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <cstdint>
#include <string>

namespace tavro {

struct LibraryVisit {
    int64_t id; // the visit's persistent id
    Url url;
    std::string title; // as stored
    std::string host;
    Date visitedAt;

    bool operator==(const LibraryVisit&) const = default;
};

} // namespace tavro
