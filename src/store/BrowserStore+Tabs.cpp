// How a tab enters the sidebar and leaves it again: opening, placing next to
// an anchor or at the top of its space, closing one or several, and the short
// list of recently closed tabs behind Reopen Closed Tab.
#include "store/BrowserStore.h"

#include "store/TypedText.h"

#include <unordered_set>

namespace tavro {

// Makes a tab for the address, without its credentials, and hands it to addTab for placing. The
// result is never null, even when the address is refused.
std::shared_ptr<SidebarEntry> BrowserStore::openNewTab(const Url& url, const Uuid& spaceID,
    const std::shared_ptr<SidebarEntry>& anchor)
{
    auto cleaned = removingCredentials(url);
    if (!cleaned) {
        // Refused: an entry the store does not hold, which callers test with
        // hasEntry before selecting it.
        return std::make_shared<SidebarEntry>(Uuid::random(), Uuid::random(), false, spaceID, std::nullopt, 0.0);
    }
    Date made = now();
    auto tab = std::make_shared<Tab>(Uuid::random(), *cleaned, newTabTitle, std::nullopt, made, made, false);
    return addTab(tab, spaceID, anchor);
}

// Puts an existing tab into the sidebar under a new entry: right after the anchor when that is
// usable, otherwise at the top of the space's loose entries.
std::shared_ptr<SidebarEntry> BrowserStore::addTab(const std::shared_ptr<Tab>& tab, const Uuid& spaceID,
    const std::shared_ptr<SidebarEntry>& anchor)
{
    modelContext_->insert(tab);
    // The tab must be in the map before the entry is listed, because setAllEntries tells listeners
    // who may look the tab up at once.
    tabs_[tab->id()] = tab;

    auto entry = std::make_shared<SidebarEntry>(Uuid::random(), tab->id(), false, spaceID, std::nullopt, 0.0);
    // An anchor that is pinned, in another space or no longer held is ignored rather than refused,
    // so the tab still opens in the space asked for.
    bool anchored = anchor && hasEntry(*anchor) && !anchor->isPinned() && anchor->spaceID() == std::optional(spaceID);
    if (anchored) {
        auto list = siblings(*anchor);
        int index = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->id() == anchor->id()) {
                // One past the anchor: behind an anchor at position 2 the new entry gets index 3,
                // counted in the anchor's own list.
                index = int(i) + 1;
                break;
            }
        }
        entry->setFolderID(anchor->folderID());
        entry->setOrder(orderKeyForEntry(index, list));
        if (anchor->folderID()) {
            // A collapsed folder is opened, or the new tab would be added out of sight.
            if (auto folder = this->folder(*anchor->folderID()); folder && !folder->isExpanded())
                folder->setIsExpanded(true);
        }
    } else {
        entry->setOrder(orderKeyForEntry(0, looseEntries(spaceID)));
    }

    modelContext_->insert(entry);
    auto entries = allEntries_;
    entries.push_back(entry);
    setAllEntries(std::move(entries));
    // The entry was appended at the end; the sort by order key brings it to its place.
    resort();
    save();
    return entry;
}

// Gives the one list the entry is drawn in, itself included. Pinned wins over folder and folder
// over space, so an entry in a folder is not counted among the loose ones.
std::vector<std::shared_ptr<SidebarEntry>> BrowserStore::siblings(const SidebarEntry& entry) const
{
    if (entry.isPinned())
        return pinnedEntries();
    if (entry.folderID())
        return entriesInFolder(*entry.folderID());
    if (entry.spaceID())
        return looseEntries(*entry.spaceID());
    return {};
}

// Sorts the spaces, folders and entries by order key. The sort is stable, so equal keys keep their
// present sequence, and the setters stay silent for a list whose sequence did not change.
void BrowserStore::resort(EntryLists lists)
{
    auto byOrder = [](auto& a, auto& b) { return a->order() < b->order(); };
    auto spaces = spaces_;
    std::stable_sort(spaces.begin(), spaces.end(), byOrder);
    setSpaces(std::move(spaces));
    auto folders = allFolders_;
    std::stable_sort(folders.begin(), folders.end(), byOrder);
    setAllFolders(std::move(folders));
    auto entries = allEntries_;
    std::stable_sort(entries.begin(), entries.end(), byOrder);
    // An entry pinned or moved into a folder can keep its place in the one
    // global order; the lists that draw it still have to hear of it.
    if (entries == allEntries_ && lists == EntryLists::changed)
        entriesChanged.emit();
    else
        setAllEntries(std::move(entries));
}

// Closes one entry, telling the windows while the store still holds it. For a pinned entry the
// remember flag plays no part, as nothing is removed.
void BrowserStore::closeEntry(const std::shared_ptr<SidebarEntry>& entry, bool remember)
{
    if (!entry || !hasEntry(*entry))
        return;
    if (entry->isPinned()) {
        // A pinned entry stays and goes back to its pinned address.
        auto tab = this->tab(*entry);
        if (auto pages = tabPages())
            pages->resetTab(tab->id());
        if (entry->homeURL())
            tab->setURL(entry->homeURL());
        tab->setTitle("");
        tab->setInteractionState(std::nullopt);
        save();
        return;
    }
    tellEntriesRemoved({ entry->id() });
    closeIntoRecentlyClosed(entry, remember);
    save();
}

// Closes several entries with one message to the windows and one save. Null, pinned and unknown
// entries are skipped; an entry listed twice is closed once, since closeIntoRecentlyClosed ignores
// it the second time.
void BrowserStore::closeEntries(const std::vector<std::shared_ptr<SidebarEntry>>& entries)
{
    std::vector<std::shared_ptr<SidebarEntry>> kept;
    for (auto& candidate : entries) {
        if (candidate && entry(candidate->id()) && !candidate->isPinned())
            kept.push_back(candidate);
    }
    if (kept.empty())
        return;
    std::vector<Uuid> ids;
    for (auto& candidate : kept)
        ids.push_back(candidate->id());
    tellEntriesRemoved(ids);
    for (auto& candidate : kept)
        closeIntoRecentlyClosed(candidate, true);
    save();
}

// Removes the entry and, if asked, remembers its tab for reopening. It neither tells the windows
// nor saves; its callers do both, once for the whole batch.
void BrowserStore::closeIntoRecentlyClosed(const std::shared_ptr<SidebarEntry>& entry, bool remember)
{
    if (!entry || !hasEntry(*entry))
        return;
    auto tab = this->tab(*entry);
    // Brings the tab's saved state up to date before it is copied below; afterwards removeEntry
    // makes the live page forget the tab.
    saveInteractionState(tab->id());
    // Private tabs and tabs without an address are never remembered.
    if (remember && !tab->isPrivate() && tab->url()) {
        Uuid spaceID = entry->spaceID() ? *entry->spaceID() : spaces_.front()->id();
        auto closed = recentlyClosed_;
        closed.push_back({ *tab->url(), tab->displayTitle(), tab->interactionState(), spaceID });
        // The newest tab is at the back, so the front is the oldest. Adding to a full list of 100
        // makes 101 and drops that one.
        if (closed.size() > recentlyClosedLimit)
            closed.erase(closed.begin());
        setRecentlyClosed(std::move(closed));
    }
    removeEntry(entry, true);
}

// Takes the entry out of the list and the store, and with it the tab when no other entry shows it.
// With deleteTab false the tab leaves tabs_ but its record is not removed.
void BrowserStore::removeEntry(const std::shared_ptr<SidebarEntry>& entry, bool deleteTab)
{
    const Uuid tabID = entry->tabID();
    // Another entry may still show the same tab: its page, its loads and the
    // tab itself then stay.
    bool tabShownElsewhere = std::any_of(allEntries_.begin(), allEntries_.end(),
        [&](auto& other) { return other->id() != entry->id() && other->tabID() == tabID; });
    if (!tabShownElsewhere) {
        if (auto pages = tabPages())
            pages->forgetTab(tabID);
    }

    auto entries = allEntries_;
    std::erase_if(entries, [&](auto& candidate) { return candidate->id() == entry->id(); });
    // The tab is still in tabs_ while the listeners hear of this change, and goes only afterwards.
    setAllEntries(std::move(entries));

    if (!tabShownElsewhere) {
        if (auto it = tabs_.find(tabID); it != tabs_.end()) {
            // This copy keeps the tab alive once the map has let go of it, so that it can still be
            // passed to remove.
            auto tab = it->second;
            tabs_.erase(it);
            if (deleteTab)
                modelContext_->remove(tab);
        }
    }
    modelContext_->remove(entry);
}

// Brings back the tab closed last as a new tab with a new id, at the top of its space; its former
// folder and position are not restored.
std::shared_ptr<SidebarEntry> BrowserStore::reopenClosedTab()
{
    if (recentlyClosed_.empty()) {
        // setRecentlyClosed does not compare values, so this tells the listeners even though the
        // list stays empty.
        setRecentlyClosed(recentlyClosed_);
        return nullptr;
    }
    auto closed = recentlyClosed_;
    ClosedSidebarTab last = closed.back();
    closed.pop_back();
    // Taken off the list before the address is checked, so a refused address is not met again by
    // the next call.
    setRecentlyClosed(std::move(closed));

    auto cleaned = removingCredentials(last.url);
    if (!cleaned)
        return nullptr;
    Date made = now();
    auto tab = std::make_shared<Tab>(Uuid::random(), *cleaned, last.title, std::nullopt, made, made, false);
    tab->setInteractionState(last.interactionState);
    auto target = space(last.spaceID) ? last.spaceID : spaces_.front()->id();
    return addTab(tab, target);
}

void BrowserStore::forgetRecentlyClosed()
{
    setRecentlyClosed({});
}

} // namespace tavro
