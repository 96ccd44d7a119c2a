// What the privacy settings and the filter-list updater hold of the content
// blocker: the blocking setting and a fresh preparation of the rule lists.
#pragma once

#include "platform/Task.h"

namespace tavro {

class ContentBlocking {
public:
    virtual ~ContentBlocking() = default;

    virtual bool isEnabled() const = 0;
    // Changes the stored setting only; follow it with `reload`.
    virtual void setEnabled(bool) = 0;
    // Prepares the rule lists again; the task ends when they are in place.
    virtual Task<void> reload() = 0;
};

} // namespace tavro
