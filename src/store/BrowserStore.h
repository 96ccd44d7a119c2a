// The one owner of the browser's model while the program runs: spaces,
// folders, sidebar entries and tabs read from the store at launch, the
// recently closed tabs, the live page sessions, the loads that wait for a tab
// to be shown, and the callbacks through which it reaches the windows. Every
// change to the sidebar goes through one of its operations, which keep the
// lists sorted and saved.
//
// The header is the table of contents: each group names the file that holds
// its operations. Views observe the signal of the group they draw.
#pragma once

#include "engine/DownloadAsker.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/ClosedSidebarTab.h"
#include "store/DelayTimer.h"
#include "store/ModelContainer.h"
#include "store/SidebarDestination.h"

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavro {

class DownloadStore;
class PageSession;
class SessionWaiter;
class UserDefaults;

class BrowserStore : public std::enable_shared_from_this<BrowserStore> {
public:
    // A load kept until its tab is shown.
    struct PendingLoad {
        Url url;
        DownloadAsker asker;
        std::optional<std::string> openerPageHost;
        bool operator==(const PendingLoad&) const = default;
    };

    using SessionWaiterFactory = std::function<std::shared_ptr<SessionWaiter>()>;

    // What the program injects beyond the five collaborators: the clock and
    // the delays, which tests replace.
    struct Environment {
        DateSupplier now;
        DelayTimer delayTimer;
        Environment();
    };

    // ---- Construction and launch read (BrowserStore.cpp) ----
    // Reads and repairs the saved sidebar before returning.
    static std::shared_ptr<BrowserStore> make(std::shared_ptr<ModelContainer>, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<DownloadStore> downloads, std::shared_ptr<UserDefaults> sitePermissionDefaults,
        SessionWaiterFactory sessionWaiter, Environment = {});
    ~BrowserStore();

    const std::shared_ptr<ModelContext>& modelContext() const { return modelContext_; }
    Date now() const { return environment_.now(); }

    bool launchReadFailed() const { return launchReadFailed_; }
    bool launchFoundNoSpaces() const { return launchFoundNoSpaces_; }
    // The idle time after which tabs are archived, read from the defaults on
    // every call; none means never.
    std::optional<Duration> readArchiveAfter() const;
    const std::optional<std::string>& scratchSuiteName() const { return scratchSuiteName_; }
    const std::shared_ptr<UserDefaults>& sitePermissionDefaults() const { return sitePermissionDefaults_; }
    const std::shared_ptr<DownloadStore>& downloads() const { return downloads_; }
    const SessionWaiterFactory& sessionWaiter() const { return sessionWaiter_; }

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
    int historyRevision() const { return historyRevision_; }
    int bookmarksRevision() const { return bookmarksRevision_; }
    int archiveRevision() const { return archiveRevision_; }
    int libraryFetchCount() const { return libraryFetchCount_; }

    sigc::signal<void()> spacesChanged;
    sigc::signal<void()> foldersChanged;
    sigc::signal<void()> entriesChanged;
    sigc::signal<void()> recentlyClosedChanged;
    sigc::signal<void()> isHibernatingChanged;
    sigc::signal<void()> bookmarkedAddressesChanged;
    sigc::signal<void()> historyRevisionChanged;
    sigc::signal<void()> bookmarksRevisionChanged;
    sigc::signal<void()> archiveRevisionChanged;

    // ---- Window callbacks, installed by the window registry ----
    std::function<std::set<Uuid>()> shownEntryIDs = [] { return std::set<Uuid>(); };
    std::function<std::optional<Uuid>(const Uuid& entryID)> spaceOfWindowShowing = [](const Uuid&) { return std::optional<Uuid>(); };
    std::function<std::optional<Uuid>(const Uuid& entryID)> windowIDShowing = [](const Uuid&) { return std::optional<Uuid>(); };
    std::function<std::optional<Uuid>()> lastUsedSpaceID = [] { return std::optional<Uuid>(); };
    std::function<void(const std::shared_ptr<SidebarEntry>&, const std::shared_ptr<SidebarEntry>&)> onOpenInForeground;
    std::function<void(const std::shared_ptr<SidebarEntry>&)> onCloseForItsPage;
    std::function<void(const std::vector<Uuid>&)> onEntriesRemoved;
    std::function<void(const Uuid&)> onFolderDeleted;
    std::function<void(const std::shared_ptr<PageSession>&)> onSessionChanged;
    std::function<void()> onBrowsingDataCleared;

    // ---- Saving and hibernation (BrowserStore+Saving.cpp) ----
    bool save();
    void scheduleSave();
    bool hasScheduledSave() const { return bool(saveCancel_); }
    bool hibernate();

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
        const std::shared_ptr<SidebarEntry>& anchor = nullptr, std::optional<DownloadAsker> = std::nullopt);
    std::shared_ptr<SidebarEntry> addTab(const std::shared_ptr<Tab>&, const Uuid& spaceID,
        const std::shared_ptr<SidebarEntry>& anchor = nullptr);
    std::vector<std::shared_ptr<SidebarEntry>> siblings(const SidebarEntry&) const;
    void resort();
    void closeEntry(const std::shared_ptr<SidebarEntry>&, bool remember);
    void closeEntries(const std::vector<std::shared_ptr<SidebarEntry>>&);
    void closeIntoRecentlyClosed(const std::shared_ptr<SidebarEntry>&, bool remember);
    void removeEntry(const std::shared_ptr<SidebarEntry>&, bool deleteTab);
    void endSession(const Uuid& tabID);
    std::shared_ptr<SidebarEntry> reopenClosedTab();
    void forgetRecentlyClosed();
    static constexpr size_t recentlyClosedLimit = 100;

    // ---- Order keys (BrowserStore+Order.cpp) ----
    double orderKeyForEntry(int index, const std::vector<std::shared_ptr<SidebarEntry>>& siblings);
    double orderKeyForFolder(int index, const std::vector<std::shared_ptr<SidebarFolder>>& siblings);
    double orderKeyForSpace(int index, const std::vector<std::shared_ptr<Space>>& siblings);

    // ---- Page sessions and loads waiting for their tab ----
    const std::unordered_map<Uuid, std::shared_ptr<PageSession>>& sessions() const { return sessions_; }
    const std::vector<Uuid>& liveOrder() const { return liveOrder_; }
    const std::unordered_map<Uuid, PendingLoad>& pendingLoads() const { return pendingLoads_; }
    const std::unordered_map<Uuid, PendingLoad>& owedDownloadQuestions() const { return owedDownloadQuestions_; }
    const std::unordered_map<Uuid, Url>& confirmedExternalURLs() const { return confirmedExternalURLs_; }

    // The store keeps no window: it asks for one through these.
    std::function<void(const Url&)> openURL;
    bool savesVideos() const { return true; }

private:
    BrowserStore(std::shared_ptr<ModelContainer>, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<DownloadStore> downloads, std::shared_ptr<UserDefaults> sitePermissionDefaults,
        SessionWaiterFactory sessionWaiter, Environment);

    // BrowserStore.cpp
    void loadSidebar();
    std::shared_ptr<Space> makeDefaultSpace();
    bool stripStoredCredentials();
    void launchReadFailedWith(const std::string& description);
    void refreshBookmarkedAddresses(const std::vector<std::shared_ptr<Bookmark>>&);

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
    std::shared_ptr<UserDefaults> sitePermissionDefaults_;
    std::optional<std::string> scratchSuiteName_;
    SessionWaiterFactory sessionWaiter_;

    std::vector<std::shared_ptr<Space>> spaces_;
    std::unordered_map<Uuid, Uuid> deletedSpaceSuccessors_;
    std::vector<std::shared_ptr<SidebarFolder>> allFolders_;
    std::vector<std::shared_ptr<SidebarEntry>> allEntries_;
    std::unordered_map<Uuid, std::shared_ptr<Tab>> tabs_;
    std::vector<ClosedSidebarTab> recentlyClosed_;

    std::unordered_map<Uuid, std::shared_ptr<PageSession>> sessions_;
    std::vector<Uuid> liveOrder_;
    std::unordered_map<Uuid, PendingLoad> pendingLoads_;
    std::unordered_map<Uuid, PendingLoad> owedDownloadQuestions_;
    std::unordered_map<Uuid, Url> confirmedExternalURLs_;
    std::unordered_set<Uuid> sessionsAskingAboutDownloads_;

    bool isHibernating_ = false;
    CancelFunction saveCancel_;
    bool launchReadFailed_ = false;
    bool launchFoundNoSpaces_ = false;

    std::set<Url> bookmarkedAddresses_;
    int historyRevision_ = 0;
    int bookmarksRevision_ = 0;
    int archiveRevision_ = 0;
    int libraryFetchCount_ = 0;
};

} // namespace tavro
