// The outline of one space page's list: the pinned tabs (every page lists
// them at its top, so a pinned tab is always in reach), its folders, with
// their rows while expanded, and its loose tabs, one id per row and nothing
// else. It keys the
// list's animation (a changed title leaves it equal) and tells the selection
// fill which rows the page holds.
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

    std::vector<Uuid> pinned;
    std::vector<Folder> folders;
    std::vector<Uuid> tabs;

    bool operator==(const SpacePageShape&) const = default;

    static SpacePageShape of(const BrowserStore&, const Uuid& spaceID);

    // The row of the page that holds the selected entry; none when no row
    // does (another space's tab, or one inside a collapsed folder). Pinned
    // and loose rows sit in the page's own list, keyed by the entry alone.
    std::optional<SelectionFillKey> selectedKey(const std::optional<Uuid>& selectedEntryID) const;
    std::set<SelectionFillKey> presentKeys() const;
};

} // namespace tavro
