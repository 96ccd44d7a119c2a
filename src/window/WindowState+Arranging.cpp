// Arranging the sidebar from a window: commands that move or close several
// things at once and keep this window's selection on a tab that stays.
#include "window/WindowState.h"

#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"

#include <algorithm>

namespace tavro {

void WindowState::moveEntryToNewFolder(const std::shared_ptr<SidebarEntry>& entry)
{
    if (isClosed_ || !entry || !store_->hasEntry(*entry) || entry->isPinned() || !entry->spaceID())
        return;
    Uuid spaceID = *entry->spaceID();
    auto folder = store_->createFolder("New Folder", spaceID, true);
    moveEntry(entry, SidebarDestination::folder(folder->id(), 0));
    // Renaming happens in the folder's row, which only the shown space has.
    if (spaceID == currentSpaceID.get())
        setEditingFolderID(folder->id());
}

void WindowState::closeOtherTabs(const std::shared_ptr<SidebarEntry>& entry)
{
    if (isClosed_ || !entry)
        return;
    auto others = store_->otherLooseEntries(*entry);
    if (others.empty())
        return;
    // The selection moves first, so it never lands on a tab about to close.
    bool showsOne = std::any_of(others.begin(), others.end(),
        [&](auto& other) { return selectedEntryID.get() == std::optional(other->id()); });
    if (showsOne)
        select(entry);
    store_->closeEntries(others);
}

} // namespace tavro
