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
#include "engine/PageSessionHost.h"
#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/ClosedSidebarTab.h"
#include "store/DelayTimer.h"
#include "store/ModelContainer.h"
#include "store/PageNotes.h"
#include "store/PromptTurns.h"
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

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tavro {

class Calendar;
class DownloadStore;
class InsecureHosts;
class PageSession;
class SessionWaiter;
class UserDefaults;
struct LibraryArchivedTab;
struct SitePermissionStore;
struct LibraryBookmark;
struct LibraryVisit;
struct SpaceTheme;
template <typename Element>
class LibraryListModel;

class BrowserStore : public std::enable_shared_from_this<BrowserStore>, public PageSessionHost {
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
        // What the page sessions the store makes are given: the continuous
        // clock their session clock reads (none: the real one), and the
        // network session of its tabs that are not private (none: the
        // default one). Tests drive the clock and reach named hosts through a
        // proxy.
        std::function<Duration()> continuousClock;
        GRef<WebKitNetworkSession> networkSession;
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
    // Whether entries changed their list (pinned, folder, space) before a
    // re-sort: the lists are then told even when the order stayed the same.
    enum class EntryLists { kept, changed };
    void resort(EntryLists = EntryLists::kept);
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

    // ---- Live page sessions and the limit of web views (BrowserStore+Sessions.cpp) ----
    static constexpr size_t liveWebViewLimit = 8;
    std::shared_ptr<PageSession> existingSession(const SidebarEntry&) const;
    std::shared_ptr<PageSession> session(const SidebarEntry&);
    void loadInTab(const Url&, const SidebarEntry&, const DownloadAsker&,
        std::optional<std::string> openerPageHost = std::nullopt);
    void touchSession(const Uuid& tabID, bool aboutToGetAWebView);
    void activateEntry(const SidebarEntry&);
    void noteEntryHidden(const Uuid& entryID);
    void saveSessionsForQuit();

    // ---- The store as host of its page sessions (BrowserStore+Host.cpp) ----
    void sessionDidChange(PageSession&) override;
    void recordVisit(PageSession&, const Url&, const std::string& title) override;
    void visitTitleChanged(PageSession&, const Url&, const std::string& title) override;
    void sessionDeclaredIcon(PageSession&, const Url&) override;
    void sessionShowsNothing(PageSession&) override;
    bool savesVideos() const override { return true; }
    void openInOtherApp(PageSession&, const Url&) override;
    Task<bool> askToOpenInOtherApp(std::weak_ptr<PageSession>, Url) override;
    void openInNewTab(const URLRequest&, PageSession& opener, bool inBackground,
        const std::optional<DownloadAsker>&) override;
    Task<bool> askAboutDownload(std::weak_ptr<PageSession>, DownloadRequest) override;
    void trackDownload(WebKitDownload*, const std::optional<std::string>& sourceHost) override;
    SitePermissionStore& sitePermissions() override;
    Task<std::pair<PageDialogResult, bool>> showPageDialog(std::weak_ptr<PageSession>, PageDialog, bool offerStop) override;
    Task<std::optional<std::vector<Url>>> askToChooseFiles(std::weak_ptr<PageSession>, FileChoice) override;
    Task<bool> askAboutCapture(std::weak_ptr<PageSession>, CaptureRequest) override;
    Task<std::optional<Credential>> askToSignIn(std::weak_ptr<PageSession>, SignInChallenge) override;
    // A page's question in the prompt turn of the window that shows it
    // (one page prompt at a time per window); none when it could not be asked.
    template <typename T>
    Task<std::optional<T>> promptInTurn(std::weak_ptr<PageSession>, std::function<Task<std::optional<T>>(std::optional<Uuid>)>);
    // The prompt that asks through one of the asking closures below with the
    // question's arguments and the window of its turn; none when the store or
    // the closure has gone by the time the turn comes.
    template <typename T, typename Closure, typename... Arguments>
    std::function<Task<std::optional<T>>(std::optional<Uuid>)> promptThrough(Closure BrowserStore::*closure,
        Arguments... arguments)
    {
        std::weak_ptr<BrowserStore> weakStore = weak_from_this();
        return [weakStore, closure, arguments...](std::optional<Uuid> window) -> Task<std::optional<T>> {
            auto store = weakStore.lock();
            if (!store || !(store.get()->*closure))
                co_return std::nullopt;
            auto sheet = (store.get()->*closure)(arguments..., window);
            store.reset();
            co_return co_await std::move(sheet);
        };
    }
    // The window that shows the page (the tab's own, or for an attached
    // pop-up its opener tab's); none when no window shows it.
    std::optional<Uuid> pageWindow(const PageSession&) const;
    PromptTurns& promptTurns() { return promptTurns_; }
    // The session is the one `sessions` holds for its id (an attached
    // pop-up is not, until it becomes a tab of its own).
    bool isRegisteredSession(const PageSession&) const;
    // Asks the favicon store for a page's icon (the page, its declared icon).
    std::function<void(const Url&, const std::optional<Url>&)> fetchFavicon;
    // Where a tab that a page opened goes: the space of the window showing
    // the opener's entry, else the entry's own, else the last used, else the first.
    std::optional<Uuid> spaceForOpenedTab(const SidebarEntry&) const;
    // The person is asked whether a page may open another app (a sheet on
    // the given window; without a window the answer is no at once).
    std::function<Task<bool>(Url, std::optional<Uuid> window)> askToOpen;
    // The person is asked whether a page may download (a sheet on the window).
    std::function<Task<bool>(DownloadRequest, std::optional<Uuid> window)> askToDownload;
    // The sheets through which pages ask the person. Each is given the
    // window's id; without a window (none) it answers at once without asking.
    std::function<Task<std::optional<bool>>(CaptureRequest, std::optional<Uuid> window)> askToCapture;
    std::function<Task<std::optional<std::vector<Url>>>(FileChoice, std::optional<Uuid> window)> chooseFiles;
    std::function<Task<std::optional<Credential>>(SignInChallenge, std::optional<Uuid> window)> signIn;
    std::function<Task<std::pair<PageDialogResult, bool>>(PageDialog, bool offerStop, std::optional<Uuid> window)> runPageDialog;

    // ---- Pop-ups attached to tabs (BrowserStore+Popups.cpp) ----
    struct AttachedPopup {
        std::shared_ptr<PageSession> session;
        std::optional<std::pair<int, int>> size; // the width and height the page asked for
    };
    const std::unordered_map<Uuid, AttachedPopup>& popups() const { return popups_; }
    sigc::signal<void()> popupsChanged;
    bool attachPopup(PageSession& opener, const std::shared_ptr<PageSession>& popup, std::optional<std::pair<int, int>> size) override;
    void pageClosedWindow(PageSession&) override;
    void popupAskedForSize(PageSession& popup, std::pair<int, int> size) override;
    std::shared_ptr<PageSession> detachPopup(const Uuid& tabID);
    std::optional<AttachedPopup> takePopup(const Uuid& tabID);
    void retirePopupSession(const std::shared_ptr<PageSession>&);
    void finishRetiringPopup(const std::shared_ptr<PageSession>&);
    bool isLeavingPopup(const PageSession&) const;
    std::optional<AttachedPopup> attachedPopup(const SidebarEntry&) const;
    bool isAttachedPopup(const PageSession&) const;
    std::shared_ptr<SidebarEntry> entryOwning(const PageSession&) const;
    std::shared_ptr<SidebarEntry> movePopupToNewTab(const SidebarEntry& opener);
    std::optional<Uuid> spaceForMovedPopup(const SidebarEntry&) const;
    void openBlockedItem(const BlockedItem&, const SidebarEntry&);
    struct CaptureState {
        bool camera = false;
        bool microphone = false;
    };
    CaptureState captureState(const SidebarEntry&) const;
    void stopCapture(const SidebarEntry&);
    // `owner` is held weakly: a listener whose owner is gone is dropped.
    void addPopupGoneListener(std::weak_ptr<void> owner, std::function<void(const Uuid& tabID)> handler);
    static constexpr auto popupLeaveDelay = std::chrono::milliseconds(450);

    // ---- Page sessions and loads waiting for their tab ----
    const std::unordered_map<Uuid, std::shared_ptr<PageSession>>& sessions() const { return sessions_; }
    // Told when a tab's live session is made or ended.
    sigc::signal<void()> sessionsChanged;
    const std::vector<Uuid>& liveOrder() const { return liveOrder_; }
    const std::unordered_map<Uuid, PendingLoad>& pendingLoads() const { return pendingLoads_; }
    const std::unordered_map<Uuid, PendingLoad>& owedDownloadQuestions() const { return owedDownloadQuestions_; }
    const std::unordered_map<Uuid, Url>& confirmedExternalURLs() const { return confirmedExternalURLs_; }

    // The store keeps no window: it asks for one through these.
    std::function<void(const Url&)> openURL;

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
    std::shared_ptr<SidebarEntry> openNewTabAt(const std::optional<Url>&, const SidebarDestination&,
        std::optional<DownloadAsker> = std::nullopt);
    std::shared_ptr<SidebarEntry> duplicateEntry(const std::shared_ptr<SidebarEntry>&);
    bool canResetToPinnedAddress(const SidebarEntry&) const;
    void resetToPinnedAddress(const SidebarEntry&);
    std::vector<std::shared_ptr<SidebarEntry>> otherLooseEntries(const SidebarEntry&) const;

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
    void reloadBookmarkedAddresses();

    // ---- History rows, deletion and pruning (BrowserStore+History.cpp) ----
    std::vector<LibraryVisit> visitRows(size_t limit);
    void deleteVisit(int64_t persistentID);
    // Deletes the visits older than `days` calendar days (of the computer's
    // calendar unless one is given).
    void pruneHistory(int days, Date now);
    void pruneHistory(int days, Date now, const Calendar&);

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
    std::unordered_map<Uuid, AttachedPopup> popups_;
    struct PopupGoneListener {
        std::weak_ptr<void> owner;
        std::function<void(const Uuid&)> handler;
    };
    std::vector<PopupGoneListener> popupGoneListeners_;
    std::vector<std::shared_ptr<PageSession>> leavingPopups_;
    std::shared_ptr<InsecureHosts> insecureHosts_; // the one app-wide set, made with the first session
    std::unique_ptr<SitePermissionStore> sitePermissions_;
    PromptTurns promptTurns_;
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
