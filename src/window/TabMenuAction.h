// What an item of a tab's context menu asks the window to do. Moves carry the
// folder or space they go to; the rest act on the tab the menu was opened for.
#pragma once

#include "platform/Uuid.h"

namespace tavro {

struct TabMenuAction {
    enum class Kind {
        moveToFolder,
        moveToSpace,
        copyLink,
        toggleBookmark,
        duplicate,
        pin,
        unpin,
        resetToPinnedAddress,
        moveToNewFolder,
        archive,
        close,
        closeOthers,
    };

    static TabMenuAction moveToFolder(Uuid folderID) { return { Kind::moveToFolder, folderID }; }
    static TabMenuAction moveToSpace(Uuid spaceID) { return { Kind::moveToSpace, spaceID }; }
    static TabMenuAction of(Kind kind) { return { kind, {} }; }

    Kind kind = Kind::copyLink;
    Uuid target; // the folder's or the space's id; nil for the others

    bool operator==(const TabMenuAction&) const = default;
};

} // namespace tavro
