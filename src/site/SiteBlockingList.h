// What the browser store, the site menu and the site settings hold of the
// content blocker: the sites taken off blocking, by site key.
#pragma once

#include <set>
#include <string>

namespace tavro {

class SiteBlockingList {
public:
    virtual ~SiteBlockingList() = default;

    // Read afresh on every call; nothing is kept in memory.
    virtual std::set<std::string> allowlist() const = 0;
    // Writes the whole set at once. The keys are stored as given.
    virtual void setAllowlist(const std::set<std::string>&) = 0;
    // Whether blocking is on at all: off, the allow list has no effect.
    virtual bool isEnabled() const = 0;
};

} // namespace tavro
