// The Library's row of one archived tab: a value taken from the tab when the
// archive list fetches, so the list never holds the model itself.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>

namespace tavro {

struct LibraryArchivedTab {
    Uuid id; // the tab's id
    std::optional<Url> url;
    std::string title; // the tab's display title
    std::string host; // empty for a tab without an address
    Date archivedAt;

    bool operator==(const LibraryArchivedTab&) const = default;
};

// The date line of an archived-tab row: "archived just now" within the first
// minute (and for a moment in the future), else "archived " and the relative
// time in English words ("archived yesterday", "archived 3 hours ago").
std::string archivedDateText(Date archivedAt, Date now);

} // namespace tavro
