// Animated commands and arranging the sidebar from a window: the Library's
// show-or-hide toggle, drops of dragged entries, folders, spaces and links,
// moving a space one place along, and the commands that move or close several
// tabs at once while keeping this window's selection on a tab that stays.
#include "window/WindowState.h"

#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"
#include "store/Space.h"

#include <algorithm>

namespace tavro {

void WindowState::toggleLibrary(LibrarySection section)
{
    if (isClosed_)
        return;
    if (library.get() == section) {
        withAnimation(SharedAnimations::settleSpring, [this] { closeLibrary(); });
        return;
    }
    withAnimation(SharedAnimations::quickSpring, [&] { presentLibrary(section, true, true); });
}

bool WindowState::moveEntriesAnimated(const SidebarDragged& dragged, const SidebarDropTarget& target)
{
    setEditingFolderID(std::nullopt);
    return performDrop(dragged, target);
}

void WindowState::dropAnimated(const Url& link, const SidebarDropTarget& target)
{
    setEditingFolderID(std::nullopt);
    dismissCommandBar();
    dropLink(link, target);
}

bool WindowState::performDrop(const SidebarDragged& dragged, const SidebarDropTarget& target)
{
    if (isClosed_)
        return false;
    switch (dragged.kind) {
    case SidebarDragged::Kind::entry: {
        auto entry = store_->entry(dragged.id);
        auto destination = entry ? store_->entryDropDestination(target, *entry) : std::nullopt;
        if (!destination)
            return false;
        moveEntry(entry, *destination);
        return true;
    }
    case SidebarDragged::Kind::folder: {
        auto folder = store_->folder(dragged.id);
        auto index = folder ? store_->folderDropIndex(target, *folder) : std::nullopt;
        if (!index)
            return false;
        store_->moveFolder(folder, *index);
        return true;
    }
    case SidebarDragged::Kind::space: {
        auto space = store_->space(dragged.id);
        auto index = space ? store_->spaceDropIndex(target, *space) : std::nullopt;
        if (!index)
            return false;
        store_->moveSpace(space, *index);
        return true;
    }
    }
    return false;
}

std::shared_ptr<SidebarEntry> WindowState::dropLink(const Url& link, const SidebarDropTarget& target)
{
    if (isClosed_)
        return nullptr;
    auto destination = store_->dropDestination(target, nullptr);
    if (!destination)
        return nullptr;
    // The store refuses what a tab may not open (anything but a web address),
    // and gives an entry it does not hold.
    auto entry = livePages_->openNewTabAt(link, *destination, DownloadAsker::person());
    if (!entry || !store_->hasEntry(*entry))
        return nullptr;
    // A link dropped on a space's symbol opens there without taking the
    // window to that space.
    if (target.kind != SidebarDropTarget::Kind::space)
        select(entry);
    return entry;
}

std::optional<SidebarDropTarget> WindowState::neighbourSpaceDropTarget(const Space& space, int step) const
{
    if (isClosed_ || (step != 1 && step != -1) || !store_->hasSpace(space))
        return std::nullopt;
    auto& spaces = store_->spaces();
    auto position = std::find_if(spaces.begin(), spaces.end(), [&](auto& held) { return held->id() == space.id(); });
    if (position == spaces.end())
        return std::nullopt;
    auto neighbour = (position - spaces.begin()) + step;
    if (neighbour < 0 || neighbour >= std::ptrdiff_t(spaces.size()))
        return std::nullopt;
    auto& neighbourID = spaces[size_t(neighbour)]->id();
    return step < 0 ? SidebarDropTarget::beforeSpace(neighbourID) : SidebarDropTarget::afterSpace(neighbourID);
}

bool WindowState::moveToNeighbourSpace(const Space& space, int step)
{
    auto target = neighbourSpaceDropTarget(space, step);
    if (!target)
        return false;
    return performDrop(SidebarDragged::space(space.id()), *target);
}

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
