// Where a sidebar entry is to go: into the pinned grid, into a folder, or
// loose in a space, at an index counted without the entry being placed.
#pragma once

#include "platform/Uuid.h"

#include <optional>

namespace tavro {

class BrowserStore;

struct SidebarDestination {
    enum class Kind { pinned, folder, loose };

    static SidebarDestination pinned(int index) { return { Kind::pinned, {}, index }; }
    static SidebarDestination folder(Uuid folderID, int index) { return { Kind::folder, folderID, index }; }
    static SidebarDestination loose(Uuid spaceID, int index) { return { Kind::loose, spaceID, index }; }

    Kind kind = Kind::pinned;
    Uuid target; // the folder's id or the space's id; nil for the pinned grid
    int index = 0;

    bool operator==(const SidebarDestination&) const = default;

    // The space the destination lies in: none for the pinned grid and for a
    // folder that is gone.
    std::optional<Uuid> spaceID(const BrowserStore&) const;
};

} // namespace tavro
