// The questions views and operations ask over and over. All but
// `latestVisits` answer from the lists in memory.
#include "store/BrowserStore.h"

namespace tavro {

// The visits are shared objects, not rows: `recordVisit` and `visitTitleChanged` change them in
// place and then schedule a save.
std::vector<std::shared_ptr<HistoryEntry>> BrowserStore::latestVisits(size_t limit)
{
    auto visits = modelContext_->fetchVisits({ .limit = limit });
    return visits.items;
}

// Never returns null, so callers can use the result directly. To find out whether the entry is
// still held, ask `hasEntry` instead.
std::shared_ptr<Tab> BrowserStore::tab(const SidebarEntry& entry) const
{
    if (auto it = tabs_.find(entry.tabID()); it != tabs_.end())
        return it->second;
    // A placeholder that belongs to nobody: changes made to it are lost.
    Date made = now();
    return std::make_shared<Tab>(entry.tabID(), std::nullopt, newTabTitle, std::nullopt, made, made, false);
}

// Null means the entry is no longer held. Operations given an entry from outside look it up here
// first, so that they work on the held object and not on a stale one.
std::shared_ptr<SidebarEntry> BrowserStore::entry(const Uuid& entryID) const
{
    for (auto& candidate : allEntries_) {
        if (candidate->id() == entryID)
            return candidate;
    }
    return nullptr;
}

// Compares ids, so a different object with the id of a held entry passes, unlike `hasFolder`,
// which wants the very same object.
bool BrowserStore::hasEntry(const SidebarEntry& candidate) const
{
    return entry(candidate.id()) != nullptr;
}

// Attached pop-ups have no entry, so their ids find nothing here; `entryOwning` covers them.
std::shared_ptr<SidebarEntry> BrowserStore::entryForTab(const Uuid& tabID) const
{
    for (auto& candidate : allEntries_) {
        if (candidate->tabID() == tabID)
            return candidate;
    }
    return nullptr;
}

std::shared_ptr<Space> BrowserStore::space(const Uuid& spaceID) const
{
    for (auto& candidate : spaces_) {
        if (candidate->id() == spaceID)
            return candidate;
    }
    return nullptr;
}

std::shared_ptr<SidebarFolder> BrowserStore::folder(const Uuid& folderID) const
{
    for (auto& candidate : allFolders_) {
        if (candidate->id() == folderID)
            return candidate;
    }
    return nullptr;
}

// The result keeps the order of `allFolders_`, and positions in it serve as the indexes for order
// keys when folders are made or moved.
std::vector<std::shared_ptr<SidebarFolder>> BrowserStore::folders(const Uuid& spaceID) const
{
    std::vector<std::shared_ptr<SidebarFolder>> result;
    for (auto& candidate : allFolders_) {
        if (candidate->spaceID() == spaceID)
            result.push_back(candidate);
    }
    return result;
}

std::vector<std::shared_ptr<SidebarEntry>> BrowserStore::pinnedEntries() const
{
    std::vector<std::shared_ptr<SidebarEntry>> result;
    for (auto& candidate : allEntries_) {
        if (candidate->isPinned())
            result.push_back(candidate);
    }
    return result;
}

// The pinned flag outranks a folder id, so an entry carrying both is listed only in the grid.
std::vector<std::shared_ptr<SidebarEntry>> BrowserStore::entriesInFolder(const Uuid& folderID) const
{
    std::vector<std::shared_ptr<SidebarEntry>> result;
    for (auto& candidate : allEntries_) {
        if (!candidate->isPinned() && candidate->folderID() == folderID)
            result.push_back(candidate);
    }
    return result;
}

// The result follows the given folders, one group after another, and not the overall order of
// `allEntries_`.
std::vector<std::shared_ptr<SidebarEntry>> BrowserStore::entriesInFolders(
    const std::vector<std::shared_ptr<SidebarFolder>>& folders) const
{
    std::vector<std::shared_ptr<SidebarEntry>> result;
    for (auto& folder : folders) {
        auto inFolder = entriesInFolder(folder->id());
        result.insert(result.end(), inFolder.begin(), inFolder.end());
    }
    return result;
}

std::vector<std::shared_ptr<SidebarEntry>> BrowserStore::looseEntries(const Uuid& spaceID) const
{
    std::vector<std::shared_ptr<SidebarEntry>> result;
    for (auto& candidate : allEntries_) {
        // An entry with a folder id is not loose even if that folder is gone, which is why
        // `deleteFolder` clears the id on every tab it releases.
        if (!candidate->isPinned() && !candidate->folderID() && candidate->spaceID() == spaceID)
            result.push_back(candidate);
    }
    return result;
}

// Lists the tabs of expanded folders first and the loose ones after them. With two tabs in an
// expanded folder, three in a collapsed one and four loose, the result has six. Pinned entries
// belong to no space and are left out.
std::vector<std::shared_ptr<SidebarEntry>> BrowserStore::visibleEntries(const Uuid& spaceID) const
{
    auto expanded = folders(spaceID);
    // This thins out a copy, so the collapsed folders stay in the store.
    std::erase_if(expanded, [](auto& folder) { return !folder->isExpanded(); });
    auto result = entriesInFolders(expanded);
    auto loose = looseEntries(spaceID);
    result.insert(result.end(), loose.begin(), loose.end());
    return result;
}

// No value means either the pinned grid, which belongs to no space, or a folder that is no longer
// held.
std::optional<Uuid> SidebarDestination::spaceID(const BrowserStore& store) const
{
    switch (kind) {
    case Kind::pinned:
        return std::nullopt;
    case Kind::folder:
        if (auto folder = store.folder(target))
            return folder->spaceID();
        return std::nullopt;
    case Kind::loose:
        // For a loose destination the target is itself the space's id and is returned unchecked,
        // so the caller must still look up whether that space exists, as `moveEntry` does.
        return target;
    }
    return std::nullopt;
}

} // namespace tavro
