// Tab operations from one window: moving, pinning, closing, archiving and
// stepping through tabs. The store changes the model; the window's part is
// the care for selections: before its selected entry closes, is archived or
// leaves the space it shows, the window works out what it shows next, and it
// never takes an entry another window shows.
#include "window/WindowState.h"

#include "store/BrowserStore.h"
#include "window/WindowRegistry.h"

#include <algorithm>

namespace tavro {

std::vector<std::shared_ptr<WindowState>> WindowState::windowsShowing(const SidebarEntry& entry)
{
    std::vector<std::shared_ptr<WindowState>> showing;
    if (auto registry = registry_.lock()) {
        for (auto& window : registry->windows()) {
            if (window->selectedEntryID.get() == std::optional(entry.id()))
                showing.push_back(window);
        }
    }
    bool listed = std::any_of(showing.begin(), showing.end(), [&](auto& window) { return window.get() == this; });
    if (!listed && selectedEntryID.get() == std::optional(entry.id()))
        showing.push_back(shared_from_this());
    return showing;
}

void WindowState::moveEntry(const std::shared_ptr<SidebarEntry>& entry, const SidebarDestination& destination)
{
    if (isClosed_ || !entry || !store_->hasEntry(*entry))
        return;
    validCurrentSpaceID();
    // Pinned entries show in every space: a move into the grid changes no
    // window's selection.
    if (auto spaceID = destination.spaceID(*store_)) {
        for (auto& window : windowsShowing(*entry)) {
            if (window->currentSpaceID.get() != *spaceID)
                window->reselectAfterMove(*entry, window.get() == this);
        }
    }
    store_->moveEntry(entry, destination);

    if (destination.kind != SidebarDestination::Kind::folder)
        return;
    auto folder = store_->folder(destination.target);
    // A selected tab never hides inside a collapsed folder; one nobody shows may.
    if (folder && !folder->isExpanded() && !windowsShowing(*entry).empty() && store_->hasFolder(*folder)) {
        folder->setIsExpanded(true);
        store_->save();
    }
}

void WindowState::reselectAfterMove(const SidebarEntry& entry, bool isThisWindow)
{
    if (isClosed_ || selectedEntryID.get() != std::optional(entry.id()))
        return;
    if (entry.isPinned()) {
        forgetSelection();
        return;
    }
    if (!isThisWindow) {
        selectAnotherEntry(entry, {});
        return;
    }
    if (auto next = nearestFreeEntry(entry, neighbourEntries(entry)))
        select(next);
    else
        forgetSelection();
}

void WindowState::togglePin(const std::shared_ptr<SidebarEntry>& entry)
{
    if (isClosed_ || !entry || !store_->hasEntry(*entry))
        return;
    Uuid spaceID = validCurrentSpaceID();
    if (entry->isPinned())
        moveEntry(entry, SidebarDestination::loose(spaceID, 0));
    else
        moveEntry(entry, SidebarDestination::pinned(int(store_->pinnedEntries().size())));
}

void WindowState::closeEntry(const std::shared_ptr<SidebarEntry>& entry, bool remember)
{
    if (isClosed_ || !entry)
        return;
    if (selectedEntryID.get() == std::optional(entry->id()))
        closeSelectedEntry(remember);
    else
        store_->closeEntry(entry, remember);
}

void WindowState::closeSelectedEntry(bool remember)
{
    if (isClosed_)
        return;
    validCurrentSpaceID();
    auto entry = selectedEntry();
    if (!entry)
        return;
    if (entry->isPinned()) {
        // The pinned entry stays in the grid, reset; it is not kept selected.
        store_->closeEntry(entry, remember);
        forgetSelection();
        return;
    }
    closeSelectedUnpinned(entry, remember);
}

void WindowState::closeSelectedUnpinned(const std::shared_ptr<SidebarEntry>& entry, bool remember)
{
    auto fallback = nearestFreeEntry(*entry, neighbourEntries(*entry));
    std::shared_ptr<SidebarEntry> cameFromEntry;
    if (cameFrom && cameFrom->newTab == entry->id())
        cameFromEntry = store_->entry(cameFrom->previous);
    isClosingSelection_ = true;
    store_->closeEntry(entry, remember);
    isClosingSelection_ = false;
    reselectAfterClosing(fallback, cameFromEntry);
}

void WindowState::archiveEntry(const std::shared_ptr<SidebarEntry>& entry)
{
    if (isClosed_ || !entry || !store_->canArchive(*entry))
        return;
    if (selectedEntryID.get() == std::optional(entry->id()))
        archiveSelectedEntry(entry);
    else
        store_->archiveEntries({ entry }, store_->now());
}

void WindowState::archiveSelectedEntry(const std::shared_ptr<SidebarEntry>& entry)
{
    auto fallback = nearestFreeEntry(*entry, neighbourEntries(*entry));
    std::shared_ptr<SidebarEntry> cameFromEntry;
    if (cameFrom && cameFrom->newTab == entry->id())
        cameFromEntry = store_->entry(cameFrom->previous);
    isClosingSelection_ = true;
    store_->archiveEntries({ entry }, store_->now());
    isClosingSelection_ = false;
    reselectAfterClosing(fallback, cameFromEntry);
}

void WindowState::reselectAfterClosing(const std::shared_ptr<SidebarEntry>& fallback,
    const std::shared_ptr<SidebarEntry>& cameFromEntry)
{
    // Back to the tab this one was opened from while it is still here, in
    // this space or pinned, and free; else the nearest free neighbour.
    if (cameFromEntry && store_->hasEntry(*cameFromEntry)
        && (cameFromEntry->isPinned() || cameFromEntry->spaceID() == std::optional(currentSpaceID.get()))) {
        auto registry = registry_.lock();
        auto showing = registry ? registry->windowShowing(cameFromEntry->id()) : nullptr;
        if (!showing || showing.get() == this) {
            select(cameFromEntry);
            return;
        }
    }
    if (fallback && store_->hasEntry(*fallback)) {
        select(fallback);
        return;
    }
    forgetSelection();
}

void WindowState::forgetSelection()
{
    setSelectedEntryID(std::nullopt);
    rememberSelection(std::nullopt, currentSpaceID);
}

void WindowState::stepTab(int step)
{
    if (isClosed_)
        return;
    validCurrentSpaceID();
    auto cycle = store_->pinnedEntries();
    auto visible = store_->visibleEntries(currentSpaceID);
    cycle.insert(cycle.end(), visible.begin(), visible.end());
    auto shown = selectedEntryID.get();
    std::erase_if(cycle, [&](auto& entry) {
        return std::optional(entry->id()) != shown && isShownByAnotherWindow(entry->id());
    });
    if (cycle.empty())
        return;
    int count = int(cycle.size());
    auto position = std::find_if(cycle.begin(), cycle.end(), [&](auto& entry) { return std::optional(entry->id()) == shown; });
    int target;
    if (position == cycle.end())
        target = step > 0 ? 0 : count - 1;
    else
        target = ((int(position - cycle.begin()) + step) % count + count) % count;
    if (std::optional(cycle[target]->id()) == shown)
        return;
    select(cycle[target]);
}

} // namespace tavro
