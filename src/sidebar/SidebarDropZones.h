// Where a drop over a sidebar area goes, from the pointer and the extents of
// the rows under it: the space page's rows (tab rows, folder headers, the New
// Tab row) measured in the page's content, the switcher's symbols, and the
// pinned grid's cells. Plain rules over plain values; the drop areas gather the
// extents from their live rows when a drag moves.
#pragma once

#include "platform/Uuid.h"
#include "store/SidebarDropKind.h"
#include "store/SidebarDropTarget.h"

#include <optional>
#include <vector>

namespace tavro {

struct SidebarDropZone {
    enum class Kind { tab, folder, newTab };
    Kind kind;
    Uuid id; // the entry, the folder, or the page's space for the New Tab row
    double minY;
    double maxY;
};

struct SwitcherSlot {
    Uuid id; // the space
    double minX;
    double maxX;
    bool operator==(const SwitcherSlot&) const = default;
};

// Dragged entries and links over a page: beside or inside the nearest row,
// after the last loose entry (or the top of the space) below every row.
std::optional<SidebarDropTarget> entryDropTarget(
    std::vector<SidebarDropZone> zones, const Uuid& spaceID, const std::optional<Uuid>& lastLooseEntryID, double y);
// Dragged folders over a page: before or after a folder header, never at or
// below the New Tab row.
std::optional<SidebarDropTarget> folderDropTarget(const std::vector<SidebarDropZone>& zones, double y);
std::optional<SidebarDropTarget> switcherDropTarget(std::vector<SwitcherSlot> slots, SidebarDropKind, double x);
// The pinned grid's place for a pointer over it, in a grid `width` wide of
// four columns; `hasTopMargin` while the grid shows tiles.
std::optional<SidebarDropTarget> pinnedGridDropTarget(
    SidebarDropKind, bool hasTopMargin, int pinnedCount, double x, double y, double width);

} // namespace tavro
