// The outline of one space page's list: its folders, with their rows while
// expanded, and its loose tabs, one id per row and nothing else. Pinned tabs
// are no rows of a page: the pinned grid above the pages shows them. It keys
// the list's animation (a changed title leaves it equal) and tells the
// selection fill which rows the page holds.
#pragma once

#include "platform/Uuid.h"
#include "sidebar/SelectionFillKey.h"

#include <optional>
#include <set>
#include <vector>

namespace tavro {

class BrowserStore;

struct SpacePageShape {
    struct Folder {
        Uuid id;
        // None while collapsed; an expanded empty folder has an empty list.
        std::optional<std::vector<Uuid>> rows;
        bool operator==(const Folder&) const = default;
    };

    std::vector<Folder> folders;
    std::vector<Uuid> tabs;

    bool operator==(const SpacePageShape&) const = default;

    static SpacePageShape of(const BrowserStore&, const Uuid& spaceID);

    // The row of the page that holds the selected entry; none when no row
    // does (a pinned tab, another space's tab, or one inside a collapsed
    // folder). Loose rows sit in the page's own list, keyed by the entry
    // alone.
    std::optional<SelectionFillKey> selectedKey(const std::optional<Uuid>& selectedEntryID) const;
    std::set<SelectionFillKey> presentKeys() const;
};

} // namespace tavro
