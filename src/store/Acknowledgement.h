// One credit in the settings' acknowledgements list, and the credits the
// program ships with. A credit is known by its name in a list; equality still
// compares every field, so a changed licence text counts as a change.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct Acknowledgement {
    std::string name; // what is credited
    std::string use; // what the program uses it for
    std::string author; // shown after "By "
    Url authorURL;
    std::string licence; // shown after "Licence: "
    Url licenceURL;
    std::optional<std::string> notice; // the full licence text, when it must be shown

    const std::string& id() const { return name; }

    // The filter lists the content blocker is converted from.
    static const Acknowledgement& filterLists();
    // The credits every build shows, first in the list.
    static const std::vector<Acknowledgement>& builtIn();

    bool operator==(const Acknowledgement&) const = default;
};

} // namespace tavro
