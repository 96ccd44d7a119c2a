// The hosts the person chose to open over plain HTTP anyway. One set serves
// every page session of the run, private tabs included; it is never saved, so
// the choices end when the program quits, and hosts are never removed.
#pragma once

#include "platform/Text.h"

#include <set>
#include <string>
#include <string_view>

namespace tavro {

class InsecureHosts final {
public:
    // Lower-cased host names, as `plainHTTPHost` gives them.
    std::set<std::string> allowed;

    void allow(std::string_view host) { allowed.insert(asciiLowercased(host)); }
    bool isAllowed(std::string_view host) const { return allowed.contains(asciiLowercased(host)); }
};

} // namespace tavro
