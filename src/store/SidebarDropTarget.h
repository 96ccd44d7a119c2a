// The place in the sidebar a drop would go to: next to an entry, into a
// folder, a place in the pinned grid, the top of a space's loose tabs, a
// space's symbol, or a place among the folders or the spaces. The store's drop
// rules turn it into a destination or a new index.
#pragma once

#include "platform/Uuid.h"

namespace tavro {

struct SidebarDropTarget {
    enum class Kind {
        beforeEntry,
        afterEntry,
        intoFolder,
        pinnedGrid,
        todayTop,
        space,
        beforeFolder,
        afterFolder,
        beforeSpace,
        afterSpace,
    };

    static SidebarDropTarget beforeEntry(Uuid entryID) { return { Kind::beforeEntry, entryID }; }
    static SidebarDropTarget afterEntry(Uuid entryID) { return { Kind::afterEntry, entryID }; }
    static SidebarDropTarget intoFolder(Uuid folderID) { return { Kind::intoFolder, folderID }; }
    static SidebarDropTarget pinnedGrid(int index) { return { Kind::pinnedGrid, {}, index }; }
    static SidebarDropTarget todayTop(Uuid spaceID) { return { Kind::todayTop, spaceID }; }
    static SidebarDropTarget space(Uuid spaceID) { return { Kind::space, spaceID }; }
    static SidebarDropTarget beforeFolder(Uuid folderID) { return { Kind::beforeFolder, folderID }; }
    static SidebarDropTarget afterFolder(Uuid folderID) { return { Kind::afterFolder, folderID }; }
    static SidebarDropTarget beforeSpace(Uuid spaceID) { return { Kind::beforeSpace, spaceID }; }
    static SidebarDropTarget afterSpace(Uuid spaceID) { return { Kind::afterSpace, spaceID }; }

    Kind kind = Kind::beforeEntry;
    Uuid id; // the entry, folder or space it names; nil for the pinned grid
    int index = 0; // the pinned grid's position; 0 for every other kind

    // Only the constructors above make targets, so the field a kind does not
    // use is always at its default and plain member equality is the rule:
    // same kind, same payload.
    bool operator==(const SidebarDropTarget&) const = default;
};

} // namespace tavro
