/*
 * Decides from the kind of the dragged item, asking the store only for a folder drag, where the
 * selected entry's own folder id is compared with the dragged one.
 */
#include "sidebar/SelectionLift.h"

#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"

namespace tavro {

bool isSelectionLifted(
    const std::optional<SidebarDragged>& dragged, const Uuid& selectedEntryID, const BrowserStore& store)
{
    if (!dragged)
        return false;
    switch (dragged->kind) {
    case SidebarDragged::Kind::entry:
        return dragged->id == selectedEntryID;
    case SidebarDragged::Kind::folder: {
        auto entry = store.entry(selectedEntryID);
        // An entry the store does not return counts as not lifted.
        return entry && entry->folderID() == std::optional(dragged->id);
    }
    case SidebarDragged::Kind::space:
        return false;
    }
    return false;
}

} // namespace tavro
