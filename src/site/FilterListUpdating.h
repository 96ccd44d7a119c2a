// What the privacy settings hold of the filter-list updater: the date of the
// last update that stored a list, and an update on demand.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"

#include <optional>

namespace tavro {

enum class FilterListUpdateResult {
    // Nothing failed: a list was stored and the rule lists prepared again,
    // or (unforced) no update was due.
    succeeded,
    // Blocking is off, or no list could be stored.
    failed,
    // Another update was under way; this call did nothing.
    alreadyRunning,
};

class FilterListUpdating {
public:
    virtual ~FilterListUpdating() = default;

    virtual std::optional<Date> updatedAt() const = 0;
    virtual Task<FilterListUpdateResult> update(bool force) = 0;
};

} // namespace tavro
