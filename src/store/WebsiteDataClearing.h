// What the store asks of the web engine when history is cleared: remove every
// kind of website data (cookies, caches, site storage…) changed since a
// moment, from each data store the program keeps, one after the other. The
// engine cannot tell when a cookie was set, so the sites visited since that
// moment lose all their cookies instead, older ones too: `visitedHosts` names
// them (the hosts of the visits cleared). A moment at or before the epoch
// means everything. The answer says whether every store reported success.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"

#include <string>
#include <vector>

namespace tavro {

class WebsiteDataClearing {
public:
    virtual ~WebsiteDataClearing() = default;
    virtual Task<bool> removeData(Date since, std::vector<std::string> visitedHosts) = 0;
};

} // namespace tavro
