// What the store asks of the web engine when history is cleared: remove every
// kind of website data (cookies, caches, site storage…) modified since a
// moment, from each data store the program keeps, one after the other. The
// answer says whether every store reported success.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"

namespace tavro {

class WebsiteDataClearing {
public:
    virtual ~WebsiteDataClearing() = default;
    virtual Task<bool> removeData(Date since) = 0;
};

} // namespace tavro
