// Construction and the launch read: the saved sidebar is read, repaired and
// saved back only when the repair changed something.
#include "store/BrowserStore.h"

#include "platform/Logger.h"
#include "platform/UserDefaults.h"
#include "store/BookmarkAddress.h"
#include "store/SpaceTheme.h"
#include "store/TypedText.h"

#include <unordered_set>

namespace tavro {

// The defaults are the system clock and the main loop's scheduler; a caller replaces either by
// assigning the field.
BrowserStore::Environment::Environment()
    : now([] { return std::chrono::system_clock::now(); })
    , schedule(scheduleOnMainLoop)
{
}

// Builds the store and runs the launch read. The constructor is private, so std::make_shared
// cannot reach it. The read comes after construction because shared_from_this works only once a
// shared pointer owns the store.
std::shared_ptr<BrowserStore> BrowserStore::make(std::shared_ptr<ModelContainer> container,
    std::shared_ptr<UserDefaults> defaults, std::shared_ptr<DownloadStore> downloads, Environment environment)
{
    auto store = std::shared_ptr<BrowserStore>(
        new BrowserStore(std::move(container), std::move(defaults), std::move(downloads), std::move(environment)));
    store->loadSidebar();
    return store;
}

// The container must not be null. The context is taken from the member container_, because the
// parameter has been moved from by then; this relies on container_ being declared before
// modelContext_.
BrowserStore::BrowserStore(std::shared_ptr<ModelContainer> container, std::shared_ptr<UserDefaults> defaults,
    std::shared_ptr<DownloadStore> downloads, Environment environment)
    : container_(std::move(container))
    , modelContext_(container_->mainContext())
    , environment_(std::move(environment))
    , defaults_(std::move(defaults))
    , downloads_(std::move(downloads))
{
}

BrowserStore::~BrowserStore()
{
    // A save still waiting is cancelled, not carried out, so that its callback does not reach a
    // destroyed store.
    if (saveCancel_)
        saveCancel_();
}

void BrowserStore::setWindows(std::weak_ptr<StoreWindows> windows)
{
    windows_ = std::move(windows);
}

void BrowserStore::setTabPages(std::weak_ptr<TabPages> pages)
{
    tabPages_ = std::move(pages);
}

std::set<Uuid> BrowserStore::shownEntryIDs() const
{
    auto registered = windows();
    return registered ? registered->shownEntryIDs() : std::set<Uuid>();
}

// Call it while the entries are still in allEntries_, as closeEntry, closeEntries, deleteSpace and
// loadSidebar do, so that a window can still look up what it is about to lose.
void BrowserStore::tellEntriesRemoved(const std::vector<Uuid>& entryIDs)
{
    if (auto registered = windows())
        registered->entriesRemoved(entryIDs);
}

// Without registered pages this does nothing, and the tab keeps the state it had.
void BrowserStore::saveInteractionState(const Uuid& tabID)
{
    if (auto pages = tabPages())
        pages->saveInteractionState(tabID);
}

// Turns the saved number of hours into a duration. A missing value means 12 hours, while one that
// is no number, zero or negative means never.
std::optional<Duration> BrowserStore::readArchiveAfter() const
{
    using namespace std::chrono;
    auto value = defaults_ ? defaults_->object("archiveAfterHours") : std::nullopt;
    if (!value)
        return duration_cast<Duration>(hours(12));
    if (!value->is_number())
        return std::nullopt;
    double hoursValue = value->get<double>();
    // Written as a negation so that NaN, which compares false with everything, also ends up as
    // never.
    if (!(hoursValue > 0))
        return std::nullopt;
    // Anything under an hour counts as one hour: 0.25 gives 3600 seconds, 1.5 gives 5400.
    return duration_cast<Duration>(duration<double>(std::max(1.0, hoursValue) * 3600));
}

// Lists that were read before the failure stay in place. A default space is added only when there
// is none, so that there is one to show.
void BrowserStore::launchReadFailedWith(const std::string& description)
{
    tabsLog().error("Reading the sidebar failed; nothing is saved this session: {}", description);
    launchReadFailed_ = true;
    if (spaces_.empty())
        setSpaces({ makeDefaultSpace() });
}

// Reads everything first and repairs afterwards, so a failed fetch leaves before any repair. The
// repairs build on each other: spaces, then entries, then the tabs no entry refers to, then the
// stored addresses.
void BrowserStore::loadSidebar()
{
    // A store file that was kept because it could not be used is treated as a
    // failed read: the session runs, and nothing reaches the file.
    if (auto kept = container_->keptStoreError()) {
        launchReadFailedWith(*kept);
        return;
    }

    bool changed = false;
    auto spaces = modelContext_->fetchSpaces();
    if (!spaces.ok())
        return launchReadFailedWith(*spaces.error);
    setSpaces(spaces.items);

    auto folders = modelContext_->fetchFolders();
    if (!folders.ok())
        return launchReadFailedWith(*folders.error);
    setAllFolders(folders.items);

    auto entries = modelContext_->fetchEntries();
    if (!entries.ok())
        return launchReadFailedWith(*entries.error);
    setAllEntries(entries.items);

    auto fetchedTabs = modelContext_->fetchTabs();
    if (!fetchedTabs.ok())
        return launchReadFailedWith(*fetchedTabs.error);

    auto bookmarks = modelContext_->fetchBookmarks();
    if (!bookmarks.ok())
        return launchReadFailedWith(*bookmarks.error);
    refreshBookmarkedAddresses(bookmarks.items);

    // For now the map holds every fetched tab, archived ones too, because the entry check below
    // has to tell an archived tab from a missing one.
    tabs_.clear();
    tabs_.reserve(fetchedTabs.items.size());
    for (auto& tab : fetchedTabs.items)
        tabs_.emplace(tab->id(), tab);

    if (spaces_.empty()) {
        launchFoundNoSpaces_ = true;
        setSpaces({ makeDefaultSpace() });
        changed = true;
    }

    // Collected after the default space was added, so its id counts as known.
    std::unordered_set<Uuid> spaceIDs;
    for (auto& space : spaces_)
        spaceIDs.insert(space->id());
    std::unordered_set<Uuid> folderIDs;
    for (auto& folder : allFolders_)
        folderIDs.insert(folder->id());

    // Entries that cannot be shown are dropped. Two entries naming one tab
    // would let closing one delete the tab the other still shows: only the
    // first of them is kept.
    std::vector<std::shared_ptr<SidebarEntry>> dropped;
    std::unordered_set<Uuid> referenced;
    for (auto& entry : allEntries_) {
        auto tab = tabs_.find(entry->tabID());
        // An entry stays when its tab exists and is not archived, no earlier entry names that tab,
        // and it is either pinned or in a known space. A pinned entry therefore needs no space.
        bool keep = tab != tabs_.end()
            && (entry->isPinned() || (entry->spaceID() && spaceIDs.contains(*entry->spaceID())))
            && !tab->second->isArchived()
            && !referenced.contains(entry->tabID());
        if (!keep) {
            dropped.push_back(entry);
            continue;
        }
        referenced.insert(entry->tabID());
        if (entry->folderID() && !folderIDs.contains(*entry->folderID())) {
            // The folder is gone but the entry is still good, so it becomes a loose entry of its
            // space.
            entry->setFolderID(std::nullopt);
            changed = true;
        }
    }
    if (!dropped.empty()) {
        std::vector<Uuid> droppedIDs;
        for (auto& entry : dropped)
            droppedIDs.push_back(entry->id());
        tellEntriesRemoved(droppedIDs);
        std::unordered_set<Uuid> droppedSet(droppedIDs.begin(), droppedIDs.end());
        auto kept = allEntries_;
        std::erase_if(kept, [&](auto& entry) { return droppedSet.contains(entry->id()); });
        setAllEntries(std::move(kept));
        // Only the entry's record goes. Its tab is dealt with below.
        for (auto& entry : dropped)
            modelContext_->remove(entry);
        changed = true;
    }

    // A tab that no entry shows and that is not archived would be lost from
    // view: it goes to the archive instead.
    Date launchTime = now();
    for (auto& tab : fetchedTabs.items) {
        // This also catches the tabs of entries dropped above: a tab whose space no longer exists
        // moves to the archive with the launch as its last access.
        if (!tab->isArchived() && !referenced.contains(tab->id())) {
            tab->setIsArchived(true);
            tab->setLastAccessedAt(launchTime);
            changed = true;
        }
    }
    // From here on tabs_ holds only tabs that a kept entry shows.
    std::erase_if(tabs_, [&](auto& item) { return !referenced.contains(item.first); });

    // A statement of its own, since inside the condition an earlier change could short-circuit the
    // call away.
    bool stripped = stripStoredCredentials();
    if (stripped || changed)
        save();
}

// Inserts the space into the model context but neither lists nor saves it; the caller passes it to
// setSpaces.
std::shared_ptr<Space> BrowserStore::makeDefaultSpace()
{
    auto space = std::make_shared<Space>(Uuid::random(), "Personal", SpaceTheme::standard().text(), "house", 0.0, now());
    modelContext_->insert(space);
    return space;
}

// Cleans the addresses of the tabs in tabs_ and reports whether one changed, leaving the save to
// the caller. An address that removingCredentials refuses is replaced by none.
bool BrowserStore::stripStoredCredentials()
{
    bool changed = false;
    for (auto& [id, tab] : tabs_) {
        if (!tab->url())
            continue;
        auto cleaned = removingCredentials(*tab->url());
        if (cleaned != tab->url()) {
            tab->setURL(cleaned);
            changed = true;
        }
    }
    return changed;
}

// Bookmarks without a usable address are skipped, and several with the same address count once in
// the set.
void BrowserStore::refreshBookmarkedAddresses(const std::vector<std::shared_ptr<Bookmark>>& bookmarks)
{
    std::set<Url> addresses;
    for (auto& bookmark : bookmarks) {
        if (auto address = bookmarkAddress(bookmark->url()))
            addresses.insert(*address);
    }
    setBookmarkedAddresses(std::move(addresses));
}

// The comparison is by pointer and position: adding, removing or reordering spaces tells the
// listeners, while a change inside a space does not.
void BrowserStore::setSpaces(std::vector<std::shared_ptr<Space>> spaces)
{
    if (spaces == spaces_)
        return;
    spaces_ = std::move(spaces);
    spacesChanged.emit();
}

void BrowserStore::setAllFolders(std::vector<std::shared_ptr<SidebarFolder>> folders)
{
    if (folders == allFolders_)
        return;
    allFolders_ = std::move(folders);
    foldersChanged.emit();
}

// Compares pointers as well, so an entry that changes its folder but keeps its place goes
// unnoticed here; resort emits the signal itself in that case.
void BrowserStore::setAllEntries(std::vector<std::shared_ptr<SidebarEntry>> entries)
{
    if (entries == allEntries_)
        return;
    allEntries_ = std::move(entries);
    entriesChanged.emit();
}

// Always emits, even for an equal list, which reopenClosedTab uses when there is nothing to
// reopen.
void BrowserStore::setRecentlyClosed(std::vector<ClosedSidebarTab> closed)
{
    recentlyClosed_ = std::move(closed);
    recentlyClosedChanged.emit();
}

void BrowserStore::setBookmarkedAddresses(std::set<Url> addresses)
{
    if (addresses == bookmarkedAddresses_)
        return;
    bookmarkedAddresses_ = std::move(addresses);
    bookmarkedAddressesChanged.emit();
}

// The flag is set before the signal, so listeners that call back into activateEntry or loadInTab
// already meet the new state.
void BrowserStore::setIsHibernating(bool hibernating)
{
    if (hibernating == isHibernating_)
        return;
    isHibernating_ = hibernating;
    isHibernatingChanged.emit();
}

} // namespace tavro
