// Where entries and folders sit: moving an entry into the pinned grid, a
// folder or loose into a space, and making, renaming, moving and deleting
// folders. Each operation checks that what it was given is still held, takes
// an order key between the new neighbours, re-sorts and saves at once.
#include "store/BrowserStore.h"

#include "store/OrderKey.h"

#include <unordered_set>

namespace tavro {

void BrowserStore::moveEntry(const std::shared_ptr<SidebarEntry>& given, const SidebarDestination& destination)
{
    auto entry = given ? this->entry(given->id()) : nullptr;
    if (!entry)
        return;

    std::vector<std::shared_ptr<SidebarEntry>> siblings;
    switch (destination.kind) {
    case SidebarDestination::Kind::pinned:
        // Pinning remembers the address to come back to; moving within the
        // grid keeps the one it has.
        if (!entry->isPinned())
            entry->setHomeURL(tab(*entry)->url());
        entry->setIsPinned(true);
        entry->setSpaceID(std::nullopt);
        entry->setFolderID(std::nullopt);
        siblings = pinnedEntries();
        break;
    case SidebarDestination::Kind::folder: {
        auto folder = this->folder(destination.target);
        if (!folder)
            return;
        entry->setIsPinned(false);
        entry->setHomeURL(std::nullopt);
        entry->setSpaceID(folder->spaceID());
        entry->setFolderID(folder->id());
        siblings = entriesInFolder(folder->id());
        break;
    }
    case SidebarDestination::Kind::loose: {
        auto space = this->space(destination.target);
        if (!space)
            return;
        entry->setIsPinned(false);
        entry->setHomeURL(std::nullopt);
        entry->setSpaceID(space->id());
        entry->setFolderID(std::nullopt);
        siblings = looseEntries(space->id());
        break;
    }
    }
    std::erase_if(siblings, [&](auto& sibling) { return sibling->id() == entry->id(); });
    entry->setOrder(orderKeyForEntry(destination.index, siblings));
    resort(EntryLists::changed);
    save();
}

std::shared_ptr<SidebarFolder> BrowserStore::createFolder(const std::string& name, const Uuid& spaceID, bool atTop)
{
    auto siblings = folders(spaceID);
    double order = orderKeyForFolder(atTop ? 0 : int(siblings.size()), siblings);
    auto folder = std::make_shared<SidebarFolder>(Uuid::random(), spaceID, name, order, true);
    modelContext_->insert(folder);
    auto all = allFolders_;
    all.push_back(folder);
    setAllFolders(std::move(all));
    resort();
    save();
    return folder;
}

bool BrowserStore::hasFolder(const SidebarFolder& folder) const
{
    return std::any_of(allFolders_.begin(), allFolders_.end(), [&](auto& held) { return held.get() == &folder; });
}

void BrowserStore::renameFolder(const std::shared_ptr<SidebarFolder>& folder, const std::string& name)
{
    if (!folder || !hasFolder(*folder))
        return;
    auto trimmed = trimmedName(name);
    if (!trimmed || *trimmed == folder->name())
        return;
    folder->setName(*trimmed);
    save();
}

void BrowserStore::moveFolder(const std::shared_ptr<SidebarFolder>& folder, int index)
{
    if (!folder || !hasFolder(*folder))
        return;
    auto siblings = folders(folder->spaceID());
    std::erase_if(siblings, [&](auto& sibling) { return sibling->id() == folder->id(); });
    index = std::clamp(index, 0, int(siblings.size()));
    folder->setOrder(orderKeyForFolder(index, siblings));
    resort();
    save();
}

void BrowserStore::deleteFolder(const std::shared_ptr<SidebarFolder>& folder)
{
    if (!folder || !hasFolder(*folder))
        return;
    if (auto registered = windows())
        registered->folderDeleted(folder->id());

    // The folder's tabs become the first loose tabs of the space, in their
    // folder order, ahead of the tabs that were loose before.
    auto inFolder = entriesInFolder(folder->id());
    std::unordered_set<Uuid> inFolderIDs;
    for (auto& entry : inFolder)
        inFolderIDs.insert(entry->id());
    auto looseBefore = looseEntries(folder->spaceID());
    std::erase_if(looseBefore, [&](auto& entry) { return inFolderIDs.contains(entry->id()); });

    std::vector<std::shared_ptr<SidebarEntry>> moved;
    for (auto& entry : inFolder) {
        entry->setFolderID(std::nullopt);
        entry->setSpaceID(folder->spaceID());
        auto siblings = moved;
        siblings.insert(siblings.end(), looseBefore.begin(), looseBefore.end());
        entry->setOrder(orderKeyForEntry(int(moved.size()), siblings));
        moved.push_back(entry);
    }

    auto all = allFolders_;
    std::erase_if(all, [&](auto& candidate) { return candidate->id() == folder->id(); });
    setAllFolders(std::move(all));
    modelContext_->remove(folder);
    resort(EntryLists::changed);
    save();
}

} // namespace tavro
