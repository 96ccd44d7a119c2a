// The selection: which entry the window shows and in which space, what is
// derived from it (entry, page session, space, theme), and how the window
// picks the next entry by itself. An entry is shown by at most one window;
// a selection the window makes by itself does not count as an access.
#include "window/WindowState.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "window/WindowRegistry.h"

#include <algorithm>

namespace tavro {

std::shared_ptr<SidebarEntry> WindowState::selectedEntry() const
{
    return selectedEntryID.get() ? store_->entry(*selectedEntryID.get()) : nullptr;
}

std::shared_ptr<PageSession> WindowState::selectedSession() const
{
    // Reading never makes a page: the live session, or none.
    auto entry = selectedEntry();
    return entry ? livePages_->existingSession(*entry) : nullptr;
}

std::shared_ptr<Space> WindowState::currentSpace() const
{
    if (auto space = store_->space(currentSpaceID))
        return space;
    if (auto surviving = store_->survivingSpaceID(currentSpaceID)) {
        if (auto space = store_->space(*surviving))
            return space;
    }
    return store_->spaces().empty() ? nullptr : store_->spaces().front();
}

SpaceTheme WindowState::currentTheme() const
{
    auto space = currentSpace();
    auto& preview = themePreview.get();
    if (preview && (!preview->spaceID || (space && *preview->spaceID == space->id())))
        return preview->theme;
    return SpaceTheme::fromText(space ? space->colorName() : std::string());
}

std::vector<std::shared_ptr<SidebarEntry>> WindowState::neighbourEntries(const SidebarEntry& entry) const
{
    std::vector<std::shared_ptr<SidebarEntry>> list;
    for (auto& folder : store_->folders(currentSpaceID)) {
        if (folder->isExpanded()) {
            auto inFolder = store_->entriesInFolder(folder->id());
            list.insert(list.end(), inFolder.begin(), inFolder.end());
        } else if (entry.folderID() == std::optional(folder->id())) {
            // Of a collapsed folder only the entry itself marks the position:
            // its hidden siblings are never picked.
            if (auto held = store_->entry(entry.id()))
                list.push_back(held);
        }
    }
    auto loose = store_->looseEntries(currentSpaceID);
    list.insert(list.end(), loose.begin(), loose.end());
    return list;
}

std::shared_ptr<SidebarEntry> WindowState::nearestFreeEntry(const SidebarEntry& entry,
    const std::vector<std::shared_ptr<SidebarEntry>>& list) const
{
    auto position = std::find_if(list.begin(), list.end(), [&](auto& listed) { return listed->id() == entry.id(); });
    if (position == list.end())
        return nullptr;
    auto isFree = [&](auto& candidate) { return !isShownByAnotherWindow(candidate->id()); };
    auto below = std::find_if(position + 1, list.end(), isFree);
    if (below != list.end())
        return *below;
    auto above = std::find_if(std::make_reverse_iterator(position), list.rend(), isFree);
    return above != list.rend() ? *above : nullptr;
}

void WindowState::select(const std::shared_ptr<SidebarEntry>& entry)
{
    if (isClosed_ || !entry || !store_->hasEntry(*entry))
        return;
    setCommandBar(std::nullopt);
    setLibrary(std::nullopt);
    if (auto registry = registry_.lock()) {
        auto other = registry->windowShowing(entry->id());
        if (other && other.get() != this)
            other->selectAnotherEntry(*entry, {});
    }
    show(entry, true);
}

void WindowState::show(const std::shared_ptr<SidebarEntry>& entry, bool personChoseIt)
{
    if (!entry->isPinned() && entry->spaceID() && *entry->spaceID() != currentSpaceID.get())
        setCurrentSpaceID(*entry->spaceID());
    setSelectedEntryID(entry->id());
    auto tab = store_->tab(*entry);
    Date lastAccessed = tab->lastAccessedAt();
    livePages_->activateEntry(*entry);
    rememberSelection(entry->id(), currentSpaceID);
    if (personChoseIt) {
        tab->setLastAccessedAt(store_->now());
        rememberCurrentSpace();
        requestPageFocus();
    } else {
        // The idle-tab archive must still see the old time: the window
        // picked this tab, the person did not.
        tab->setLastAccessedAt(lastAccessed);
    }
}

void WindowState::showOpenedEntry(const std::shared_ptr<SidebarEntry>& entry)
{
    auto previous = selectedEntryID.get();
    select(entry);
    if (selectedEntryID.get() == std::optional(entry->id()) && previous && *previous != entry->id())
        cameFrom = CameFrom { entry->id(), *previous };
}

void WindowState::selectAnotherEntry(const SidebarEntry& anchor, const std::set<Uuid>& skipped)
{
    auto list = neighbourEntries(anchor);
    std::erase_if(list, [&](auto& listed) { return listed->id() != anchor.id() && skipped.contains(listed->id()); });
    if (auto replacement = nearestFreeEntry(anchor, list)) {
        show(replacement, false);
        return;
    }
    setSelectedEntryID(std::nullopt);
    rememberSelection(std::nullopt, currentSpaceID);
}

void WindowState::openLinks(const std::vector<Url>& urls)
{
    if (isClosed_ || urls.empty())
        return;
    // A setup showing stays over the pages handed over: ended here, on its
    // welcome screen, it would stay owed and greet the person at the next
    // launch, after they had been browsing.
    Uuid spaceID = validCurrentSpaceID();
    std::shared_ptr<SidebarEntry> last;
    for (auto& url : urls)
        last = store_->openNewTab(url, spaceID);
    showOpenedEntry(last);
}

void WindowState::forgetVanishedSpaces()
{
    if (spacePendingDeletion.get() && !store_->hasSpace(*spacePendingDeletion.get()))
        setSpacePendingDeletion(nullptr);
    if (spaceInEditor.get() && !store_->hasSpace(*spaceInEditor.get()))
        setSpaceInEditor(nullptr);
}

void WindowState::leaveVanishedSpace(bool remember)
{
    std::shared_ptr<Space> target;
    if (auto surviving = store_->survivingSpaceID(currentSpaceID))
        target = store_->space(*surviving);
    if (!target && !store_->spaces().empty())
        target = store_->spaces().front();
    if (!target)
        return;
    auto selected = selectedEntry();
    if (selected && selected->isPinned()) {
        setCurrentSpaceID(target->id());
        if (remember)
            rememberCurrentSpace();
        return;
    }
    setSelectedEntryID(std::nullopt);
    switchToSpace(target->id(), remember);
}

void WindowState::clearThemePreview(const std::optional<Uuid>& spaceID)
{
    if (themePreview.get() && themePreview.get()->spaceID == spaceID)
        setThemePreview(std::nullopt);
}

WindowState::ThemePreviewCallback WindowState::setupPreviewCallback()
{
    std::weak_ptr<WindowState> weakSelf = weak_from_this();
    return [weakSelf](const Uuid& spaceID, const std::optional<SpaceTheme>& theme) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (theme)
            self->setThemePreview(ThemePreview { spaceID, *theme });
        else
            self->clearThemePreview(spaceID);
    };
}

} // namespace tavro
