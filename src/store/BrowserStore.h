// The one owner of the browser's model while the program runs: spaces,
// folders, sidebar entries and tabs read from the store at launch, the
// recently closed tabs, bookmarks, history and the archive. Every change to
// the sidebar goes through one of its operations, which keep the lists sorted
// and saved. It reaches the windows (StoreWindows) and the live pages of its
// tabs (TabPages) only through the small interfaces they register.
//
// The header is the table of contents: each group names the file that holds
// its operations. Views observe the signal of the group they draw.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/ClearRange.h"
#include "store/ClearResult.h"
#include "store/ClosedSidebarTab.h"
#include "store/LibraryListPace.h"
#include "store/ModelContainer.h"
#include "store/PageNotes.h"
#include "store/SidebarDestination.h"
#include "store/StoreWindows.h"
#include "store/TabPages.h"

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavro {

class Calendar;
class DownloadStore;
class UserDefaults;
class WebsiteDataClearing;
struct LibraryArchivedTab;
struct LibraryBookmark;
struct LibraryVisit;
struct SidebarDropTarget;
struct SpaceTheme;
template <typename Element>
class LibraryListModel;

class BrowserStore : public std::enable_shared_from_this<BrowserStore> {
public:
    // What the program injects beyond the three collaborators: the clock and
    // the delays, which tests replace.
    struct Environment {
        DateSupplier now;
        ScheduleFunction schedule;
        Environment();
    };

    // ---- Construction and launch read (BrowserStore.cpp) ----
    // Reads and repairs the saved sidebar before returning.
    static std::shared_ptr<BrowserStore> make(std::shared_ptr<ModelContainer>, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<DownloadStore> downloads, Environment = {});
    ~BrowserStore();

    const std::shared_ptr<ModelContext>& modelContext() const { return modelContext_; }
    Date now() const { return environment_.now(); }
    const DateSupplier& clock() const { return environment_.now; }

    bool launchReadFailed() const { return launchReadFailed_; }
    bool launchFoundNoSpaces() const { return launchFoundNoSpaces_; }
    // The idle time after which tabs are archived, read from the defaults on
    // every call; none means never.
    std::optional<Duration> readArchiveAfter() const;
    const std::shared_ptr<DownloadStore>& downloads() const { return downloads_; }

    // Observed lists, each sorted ascending by order.
    const std::vector<std::shared_ptr<Space>>& spaces() const { return spaces_; }
    const std::vector<std::shared_ptr<SidebarFolder>>& allFolders() const { return allFolders_; }
    const std::vector<std::shared_ptr<SidebarEntry>>& allEntries() const { return allEntries_; }
    // The tabs that sidebar entries show (archived tabs are not here).
    const std::unordered_map<Uuid, std::shared_ptr<Tab>>& tabs() const { return tabs_; }
    const std::vector<ClosedSidebarTab>& recentlyClosed() const { return recentlyClosed_; }
    const std::unordered_map<Uuid, Uuid>& deletedSpaceSuccessors() const { return deletedSpaceSuccessors_; }
    bool isHibernating() const { return isHibernating_; }
    void setIsHibernating(bool);

    const std::set<Url>& bookmarkedAddresses() const { return bookmarkedAddresses_; }
    int64_t historyRevision() const { return historyRevision_; }
    int64_t bookmarksRevision() const { return bookmarksRevision_; }
    int64_t archiveRevision() const { return archiveRevision_; }
    int64_t libraryFetchCount() const { return libraryFetchCount_; }

    sigc::signal<void()> spacesChanged;
    sigc::signal<void()> foldersChanged;
    sigc::signal<void()> entriesChanged;
    sigc::signal<void()> recentlyClosedChanged;
    sigc::signal<void()> isHibernatingChanged;
    sigc::signal<void()> bookmarkedAddressesChanged;
    sigc::signal<void()> historyRevisionChanged;
    sigc::signal<void()> bookmarksRevisionChanged;
    sigc::signal<void()> archiveRevisionChanged;

    // Told after browsing data was cleared.
    sigc::signal<void()> browsingDataCleared;

    // ---- The windows and the live pages, which register themselves (BrowserStore.cpp) ----
    // Both are held weakly; registering again replaces the earlier one.
    void setWindows(std::weak_ptr<StoreWindows>);
    void setTabPages(std::weak_ptr<TabPages>);
    // The entries the open windows show; none while no windows are registered.
    std::set<Uuid> shownEntryIDs() const;

    // ---- Saving and hibernation (BrowserStore+Saving.cpp) ----
    bool save();
    void scheduleSave();
    bool hasScheduledSave() const { return bool(saveCancel_); }
    bool hibernate();
    // The shown tabs count as used now and the live pages' states are saved.
    void saveSessionsForQuit();

    // ---- Sidebar queries (BrowserStore+Queries.cpp) ----
    std::vector<std::shared_ptr<HistoryEntry>> latestVisits(size_t limit);
    std::shared_ptr<Tab> tab(const SidebarEntry&) const;
    std::shared_ptr<SidebarEntry> entry(const Uuid& entryID) const;
    bool hasEntry(const SidebarEntry&) const;
    std::shared_ptr<SidebarEntry> entryForTab(const Uuid& tabID) const;
    std::shared_ptr<Space> space(const Uuid& spaceID) const;
    std::shared_ptr<SidebarFolder> folder(const Uuid& folderID) const;
    std::vector<std::shared_ptr<SidebarFolder>> folders(const Uuid& spaceID) const;
    std::vector<std::shared_ptr<SidebarEntry>> pinnedEntries() const;
    std::vector<std::shared_ptr<SidebarEntry>> entriesInFolder(const Uuid& folderID) const;
    std::vector<std::shared_ptr<SidebarEntry>> entriesInFolders(const std::vector<std::shared_ptr<SidebarFolder>>&) const;
    std::vector<std::shared_ptr<SidebarEntry>> looseEntries(const Uuid& spaceID) const;
    std::vector<std::shared_ptr<SidebarEntry>> visibleEntries(const Uuid& spaceID) const;

    // ---- Opening, closing and reopening tabs (BrowserStore+Tabs.cpp) ----
    std::shared_ptr<SidebarEntry> openNewTab(const Url&, const Uuid& spaceID,
        const std::shared_ptr<SidebarEntry>& anchor = nullptr);
    std::shared_ptr<SidebarEntry> addTab(const std::shared_ptr<Tab>&, const Uuid& spaceID,
        const std::shared_ptr<SidebarEntry>& anchor = nullptr);
    std::vector<std::shared_ptr<SidebarEntry>> siblings(const SidebarEntry&) const;
    // Whether entries changed their list (pinned, folder, space) before a
    // re-sort: the lists are then told even when the order stayed the same.
    enum class EntryLists { kept, changed };
    void resort(EntryLists = EntryLists::kept);
    void closeEntry(const std::shared_ptr<SidebarEntry>&, bool remember);
    void closeEntries(const std::vector<std::shared_ptr<SidebarEntry>>&);
    void closeIntoRecentlyClosed(const std::shared_ptr<SidebarEntry>&, bool remember);
    void removeEntry(const std::shared_ptr<SidebarEntry>&, bool deleteTab);
    std::shared_ptr<SidebarEntry> reopenClosedTab();
    void forgetRecentlyClosed();
    static constexpr size_t recentlyClosedLimit = 100;

    // ---- Order keys (BrowserStore+Order.cpp) ----
    double orderKeyForEntry(int index, const std::vector<std::shared_ptr<SidebarEntry>>& siblings);
    double orderKeyForFolder(int index, const std::vector<std::shared_ptr<SidebarFolder>>& siblings);
    double orderKeyForSpace(int index, const std::vector<std::shared_ptr<Space>>& siblings);

    // ---- Moving entries and folders (BrowserStore+Moving.cpp) ----
    void moveEntry(const std::shared_ptr<SidebarEntry>&, const SidebarDestination&);
    std::shared_ptr<SidebarFolder> createFolder(const std::string& name, const Uuid& spaceID, bool atTop);
    void renameFolder(const std::shared_ptr<SidebarFolder>&, const std::string& name);
    bool hasFolder(const SidebarFolder&) const; // this very object, not its id
    void moveFolder(const std::shared_ptr<SidebarFolder>&, int index);
    void deleteFolder(const std::shared_ptr<SidebarFolder>&);

    // ---- Spaces (BrowserStore+Spaces.cpp) ----
    SpaceTheme suggestedTheme() const;
    std::string suggestedSymbol() const;
    std::shared_ptr<Space> createSpace(const std::string& name, const SpaceTheme&, const std::string& symbol);
    int spaceEntries(const Uuid& spaceID) const;
    bool hasSpace(const Space&) const; // this very object, not its id
    void deleteSpace(const std::shared_ptr<Space>&);
    std::optional<Uuid> survivingSpaceID(const Uuid& deletedSpaceID) const;
    void moveSpace(const std::shared_ptr<Space>&, int index);

    // ---- Arranging tabs (BrowserStore+Arranging.cpp) ----
    std::shared_ptr<SidebarEntry> openNewTabAt(const std::optional<Url>&, const SidebarDestination&);
    std::shared_ptr<SidebarEntry> duplicateEntry(const std::shared_ptr<SidebarEntry>&);
    bool canResetToPinnedAddress(const SidebarEntry&) const;
    std::vector<std::shared_ptr<SidebarEntry>> otherLooseEntries(const SidebarEntry&) const;

    // ---- Drop rules: where a drop on a sidebar target goes (BrowserStore+Drops.cpp) ----
    // Pure reads. Indexes of destinations and new indexes count the list with
    // the dragged item left out; none means the drop goes nowhere or would
    // change nothing. A dropped link passes no entry.
    std::optional<SidebarDestination> dropDestination(const SidebarDropTarget&, const SidebarEntry* dragged) const;
    std::optional<SidebarDestination> entryDropDestination(const SidebarDropTarget&, const SidebarEntry&) const;
    std::optional<int> folderDropIndex(const SidebarDropTarget&, const SidebarFolder&) const;
    std::optional<int> spaceDropIndex(const SidebarDropTarget&, const Space&) const;
    // Where the entry is now, and a place in its own list.
    std::optional<SidebarDestination> currentDestination(const SidebarEntry&) const;
    std::optional<SidebarDestination> siblingDestination(const SidebarEntry&, int index) const;

    // ---- Archive of idle tabs (BrowserStore+Archive.cpp) ----
    void archiveIdleTabs(Date now, const std::set<Uuid>& spared);
    void archiveEntries(const std::vector<std::shared_ptr<SidebarEntry>>&, Date now);
    bool canArchive(const SidebarEntry&) const;
    std::vector<std::shared_ptr<Tab>> archivedTabs(std::string_view query);
    bool isArchivedTab(const Tab&) const;
    std::shared_ptr<Tab> archivedTab(const Uuid& tabID);
    std::shared_ptr<SidebarEntry> restoreArchivedTab(const std::shared_ptr<Tab>&, const Uuid& spaceID);
    void deleteArchivedTab(const std::shared_ptr<Tab>&);
    void deleteAllArchivedTabs();
    bool deleteArchivedTabsUnsaved();
    std::vector<LibraryArchivedTab> archivedTabRows();
    std::shared_ptr<LibraryListModel<LibraryArchivedTab>> archivedTabListModel();

    // ---- Bookmarks and bookmarked addresses (BrowserStore+Bookmarks.cpp) ----
    std::vector<std::shared_ptr<Bookmark>> bookmarks(std::string_view query);
    std::shared_ptr<Bookmark> bookmarkWithID(int64_t persistentID);
    std::shared_ptr<Bookmark> bookmarkForAddress(const Url& bookmarkAddress);
    // Whether the page is bookmarked afterwards.
    bool toggleBookmark(const Url& pageAddress, const std::string& title);
    void removeBookmark(const std::shared_ptr<Bookmark>&);
    void renameBookmark(const std::shared_ptr<Bookmark>&, const std::string& title);
    std::vector<LibraryBookmark> bookmarkRows();
    std::shared_ptr<LibraryListModel<LibraryBookmark>> bookmarkListModel();
    void reloadBookmarkedAddresses();

    // ---- History rows, deletion and pruning (BrowserStore+History.cpp) ----
    std::vector<LibraryVisit> visitRows(size_t limit);
    // The Library searches the newest visits and shows the first of those
    // that match.
    static constexpr size_t historyListFetchLimit = 5000;
    static constexpr size_t historyListDisplayLimit = 1500;
    // Reads the rows a page at a time, the newest first, at the pace given.
    std::shared_ptr<LibraryListModel<LibraryVisit>> historyListModel(LibraryListPace = LibraryListPace::onMainLoop());
    void deleteVisit(int64_t persistentID);
    // Deletes the visits older than `days` calendar days (of the computer's
    // calendar unless one is given).
    void pruneHistory(int days, Date now);
    void pruneHistory(int days, Date now, const Calendar&);

    // ---- Clearing history and website data (BrowserStore+Clearing.cpp) ----
    // The engine's website data, and what forgets the cached site icons;
    // without them there is nothing of theirs to clear.
    void setWebsiteData(std::shared_ptr<WebsiteDataClearing>);
    void setForgetIcons(std::function<void()>);
    // Clears the range's visits (for all time also the archive, the saved
    // states of unloaded tabs, the recently closed tabs, the finished
    // downloads and the icons), then the website data of the range. Cleared
    // only when the store saved its part and the engine removed its data;
    // a failed save removes nothing, not even in memory, and an engine that
    // fails leaves the store's part done.
    Task<ClearResult> clearHistoryAndWebsiteData(ClearRange, Date now, Calendar);
    // Neither saves: the clear saves them together. The deletion gives the
    // hosts of the visits it deleted, each once.
    std::vector<std::string> deleteHistorySince(std::optional<Date> start);
    void forgetUnloadedInteractionStates();

private:
    BrowserStore(std::shared_ptr<ModelContainer>, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<DownloadStore> downloads, Environment);

    // BrowserStore.cpp
    void loadSidebar();
    std::shared_ptr<Space> makeDefaultSpace();
    bool stripStoredCredentials();
    void launchReadFailedWith(const std::string& description);
    void clearFinishedDownloads();
    void refreshBookmarkedAddresses(const std::vector<std::shared_ptr<Bookmark>>&);
    // The registered windows and live pages, or none.
    std::shared_ptr<StoreWindows> windows() const { return windows_.lock(); }
    std::shared_ptr<TabPages> tabPages() const { return tabPages_.lock(); }
    void tellEntriesRemoved(const std::vector<Uuid>&);
    void saveInteractionState(const Uuid& tabID);

    // Observed setters: an equal value tells no one.
    void setSpaces(std::vector<std::shared_ptr<Space>>);
    void setAllFolders(std::vector<std::shared_ptr<SidebarFolder>>);
    void setAllEntries(std::vector<std::shared_ptr<SidebarEntry>>);
    void setRecentlyClosed(std::vector<ClosedSidebarTab>);
    void setBookmarkedAddresses(std::set<Url>);

    template <typename T>
    double orderKeyFor(int index, const std::vector<std::shared_ptr<T>>& siblings);

    std::shared_ptr<ModelContainer> container_;
    std::shared_ptr<ModelContext> modelContext_;
    Environment environment_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<DownloadStore> downloads_;
    std::weak_ptr<StoreWindows> windows_;
    std::weak_ptr<TabPages> tabPages_;
    std::shared_ptr<WebsiteDataClearing> websiteData_;
    std::function<void()> forgetIcons_;

    std::vector<std::shared_ptr<Space>> spaces_;
    std::unordered_map<Uuid, Uuid> deletedSpaceSuccessors_;
    std::vector<std::shared_ptr<SidebarFolder>> allFolders_;
    std::vector<std::shared_ptr<SidebarEntry>> allEntries_;
    std::unordered_map<Uuid, std::shared_ptr<Tab>> tabs_;
    std::vector<ClosedSidebarTab> recentlyClosed_;

    bool isHibernating_ = false;
    CancelFunction saveCancel_;
    bool launchReadFailed_ = false;
    bool launchFoundNoSpaces_ = false;

    std::set<Url> bookmarkedAddresses_;
    // The bookmarks of the last fetch, kept alive so that the next fetch
    // finds their objects instead of building each one again (every fetch
    // still reads the rows).
    std::vector<std::shared_ptr<Bookmark>> lastFetchedBookmarks_;
    int64_t historyRevision_ = 0;
    int64_t bookmarksRevision_ = 0;
    int64_t archiveRevision_ = 0;
    int64_t libraryFetchCount_ = 0;
};

} // namespace tavro
