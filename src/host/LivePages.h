// The host of the live pages: the page session of each tab that has one, the
// pop-ups attached to tabs, the loads that wait for their tab to be shown,
// the page prompts taking turns, and the site answers every session is given.
// It answers what a page asks beyond its own web view (PageSessionHost) and
// what the browser store asks of the pages that show its tabs (TabPages); it
// reaches the windows (PageWindows) and the person (PageSheets) only through
// what they register. Views observe `sessionsChanged` and `popupsChanged`.
//
// The header is the table of contents: each group names the file that holds
// its operations.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/DownloadTaker.h"
#include "engine/PageSessionHost.h"
#include "host/PageSheets.h"
#include "host/PageWindows.h"
#include "host/PromptTurns.h"
#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/PageNotes.h"
#include "store/SidebarDestination.h"
#include "store/TabPages.h"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tavro {

class BrowserStore;
class InsecureHosts;
class PageContentRules;
class PageSession;
class SessionWaiter;
class SidebarEntry;
class SpareWebView;
class UserDefaults;
struct SitePermissionStore;

class LivePages final : public std::enable_shared_from_this<LivePages>, public PageSessionHost, public TabPages {
public:
    // A load kept until its tab is shown.
    struct PendingLoad {
        Url url;
        DownloadAsker asker;
        std::optional<std::string> openerPageHost;
        bool operator==(const PendingLoad&) const = default;
    };

    using SessionWaiterFactory = std::function<std::shared_ptr<SessionWaiter>()>;

    // What the live pages are handed beside the store.
    struct Collaborators {
        // The defaults of the site answers; none: a scratch suite of their
        // own, removed when the live pages go.
        std::shared_ptr<UserDefaults> sitePermissionDefaults;
        // Makes the waiter of each new page session.
        SessionWaiterFactory sessionWaiter;
        // The content rules of every page; none: pages load unblocked.
        std::shared_ptr<PageContentRules> contentRules;
        // Takes over the pages' downloads; none: they are cancelled.
        std::shared_ptr<DownloadTaker> downloads;
        // Whether a new tab's web view is made while its address is typed
        // (prepareNewTabWebView); off, it is made when the tab opens.
        bool makesWebViewsAhead = false;
    };

    // What tests replace: the delay before a detached pop-up goes, the
    // continuous clock the sessions' clocks read (none: the real one), and
    // the network session of the tabs that are not private (none: the
    // default one), through which tests reach named hosts via a proxy.
    struct Environment {
        ScheduleFunction schedule;
        std::function<Duration()> continuousClock;
        GRef<WebKitNetworkSession> networkSession;
        Environment();
    };

    // ---- Construction, registration and the store's side (LivePages.cpp) ----
    // Registers itself with the store as the pages of its tabs.
    static std::shared_ptr<LivePages> make(std::shared_ptr<BrowserStore>, Collaborators, Environment = {});
    ~LivePages() override;
    LivePages(const LivePages&) = delete;
    LivePages& operator=(const LivePages&) = delete;

    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const std::optional<std::string>& scratchSuiteName() const { return scratchSuiteName_; }
    const std::shared_ptr<UserDefaults>& sitePermissionDefaults() const { return sitePermissionDefaults_; }
    const SessionWaiterFactory& sessionWaiter() const { return collaborators_.sessionWaiter; }

    // The windows and the sheets register themselves; both are held weakly
    // and registering again replaces the earlier one.
    void setWindows(std::weak_ptr<PageWindows>);
    void setSheets(std::weak_ptr<PageSheets>);
    // The windows' answers; none while no windows are registered.
    std::optional<Uuid> spaceOfWindowShowing(const Uuid& entryID) const;
    std::optional<Uuid> windowIDShowing(const Uuid& entryID) const;
    std::optional<Uuid> lastUsedSpaceID() const;

    // What the store asks of the pages of its tabs.
    bool isCapturing(const Uuid& tabID) const override;
    bool hasPopup(const Uuid& tabID) const override;
    bool hasWebView(const Uuid& tabID) const override;
    void saveInteractionState(const Uuid& tabID) override;
    void resetTab(const Uuid& tabID) override;
    void forgetTab(const Uuid& tabID) override;
    void letGoOfWebViews() override;
    void saveStatesForQuit() override;

    // ---- Live page sessions, loads and the limit of web views (LivePages+Sessions.cpp) ----
    static constexpr size_t liveWebViewLimit = 8;
    const std::unordered_map<Uuid, std::shared_ptr<PageSession>>& sessions() const { return sessions_; }
    // Told when a tab's live session is made or ended.
    sigc::signal<void()> sessionsChanged;
    const std::vector<Uuid>& liveOrder() const { return liveOrder_; }
    const std::unordered_map<Uuid, PendingLoad>& pendingLoads() const { return pendingLoads_; }
    const std::unordered_map<Uuid, PendingLoad>& owedDownloadQuestions() const { return owedDownloadQuestions_; }
    const std::unordered_map<Uuid, Url>& confirmedExternalURLs() const { return confirmedExternalURLs_; }

    std::shared_ptr<PageSession> existingSession(const SidebarEntry&) const;
    std::shared_ptr<PageSession> session(const SidebarEntry&);
    void loadInTab(const Url&, const SidebarEntry&, const DownloadAsker&,
        std::optional<std::string> openerPageHost = std::nullopt);
    void touchSession(const Uuid& tabID, bool aboutToGetAWebView);
    // A window is about to open a new tab at an address the person types:
    // its web view is made now, and its web process started.
    void prepareNewTabWebView();
    // The view made ahead for the next new tab; none before the first
    // preparation.
    const SpareWebView* newTabWebView() const { return spareWebView_.get(); }
    void activateEntry(const SidebarEntry&);
    void noteEntryHidden(const Uuid& entryID);
    void endSession(const Uuid& tabID);
    // The store's tab openings with a load kept until the tab is shown.
    std::shared_ptr<SidebarEntry> openNewTab(const Url&, const Uuid& spaceID,
        const std::shared_ptr<SidebarEntry>& anchor, const DownloadAsker&);
    std::shared_ptr<SidebarEntry> openNewTabAt(const std::optional<Url>&, const SidebarDestination&,
        const DownloadAsker&);
    // Sends a pinned tab back to its pinned address, as the person's load.
    void resetToPinnedAddress(const SidebarEntry&);

    // ---- The host of the page sessions (LivePages+Host.cpp) ----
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
    // Keeps the question of a tab that no window shows for when one shows it.
    void oweDownloadQuestion(PageSession&, bool followsARealClick);
    // Issues the entry's owed load, if any; tells whether there was one.
    bool resumeOwedDownloadQuestion(const SidebarEntry&);
    void trackDownload(WebKitDownload*, const std::optional<std::string>& sourceHost) override; // LivePages+Downloads.cpp
    void trackSavedVideo(WebKitDownload*, const std::optional<std::string>& sourceHost) override; // LivePages+Downloads.cpp
    void recordRefusedDownload(WebKitDownload*, const std::string& suggestedName,
        const std::optional<std::string>& sourceHost, const std::string& message) override; // LivePages+Downloads.cpp
    SitePermissionStore& sitePermissions() override;
    // The session is the one `sessions` holds for its id (an attached
    // pop-up is not, until it becomes a tab of its own).
    bool isRegisteredSession(const PageSession&) const;
    // Asks the favicon store for a page's icon (the page, its declared icon).
    std::function<void(const Url&, const std::optional<Url>&)> fetchFavicon;

    // ---- Pop-ups attached to tabs (LivePages+Popups.cpp) ----
    struct AttachedPopup {
        std::shared_ptr<PageSession> session;
        std::optional<std::pair<int, int>> size; // the width and height the page asked for
    };
    const std::unordered_map<Uuid, AttachedPopup>& popups() const { return popups_; }
    sigc::signal<void()> popupsChanged;
    bool attachPopup(PageSession& opener, const std::shared_ptr<PageSession>& popup, std::optional<std::pair<int, int>> size) override;
    void pageClosedWindow(PageSession&) override;
    void popupAskedForSize(PageSession& popup, std::pair<int, int> size) override;
    // The id is taken by value: callers pass the key of the map entry this
    // erases, which the listeners read afterwards.
    std::shared_ptr<PageSession> detachPopup(Uuid tabID);
    std::optional<AttachedPopup> takePopup(const Uuid& tabID);
    void retirePopupSession(const std::shared_ptr<PageSession>&);
    void finishRetiringPopup(const std::shared_ptr<PageSession>&);
    bool isLeavingPopup(const PageSession&) const;
    std::optional<AttachedPopup> attachedPopup(const SidebarEntry&) const;
    bool isAttachedPopup(const PageSession&) const;
    std::shared_ptr<SidebarEntry> entryOwning(const PageSession&) const;
    // Where a tab that a page opened goes: the space of the window showing
    // the opener's entry, else the entry's own, else the last used, else the first.
    std::optional<Uuid> spaceForOpenedTab(const SidebarEntry&) const;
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

    // ---- A page's questions to the person (LivePages+Prompts.cpp) ----
    Task<std::pair<PageDialogResult, bool>> showPageDialog(std::weak_ptr<PageSession>, PageDialog, bool offerStop) override;
    Task<std::optional<std::vector<Url>>> askToChooseFiles(std::weak_ptr<PageSession>, FileChoice) override;
    Task<bool> askAboutCapture(std::weak_ptr<PageSession>, CaptureRequest) override;
    Task<std::optional<Credential>> askToSignIn(std::weak_ptr<PageSession>, SignInChallenge) override;
    // A page's question in the prompt turn of the window that shows it
    // (one page prompt at a time per window); none when it could not be asked.
    template <typename T>
    Task<std::optional<T>> promptInTurn(std::weak_ptr<PageSession>, std::function<Task<std::optional<T>>(std::optional<Uuid>)>);
    // The prompt that asks through one of the sheets with the question's
    // arguments and the window of its turn; none when the live pages or the
    // sheets have gone by the time the turn comes.
    template <typename T, typename Sheet, typename... Arguments>
    std::function<Task<std::optional<T>>(std::optional<Uuid>)> promptThrough(Sheet PageSheets::*sheet,
        Arguments... arguments)
    {
        std::weak_ptr<LivePages> weakSelf = weak_from_this();
        return [weakSelf, sheet, arguments...](std::optional<Uuid> window) -> Task<std::optional<T>> {
            auto self = weakSelf.lock();
            // The sheets are kept until the person answers: the question runs on them.
            auto sheets = self ? self->sheets() : nullptr;
            if (!sheets)
                co_return std::nullopt;
            self.reset();
            co_return co_await ((*sheets).*sheet)(arguments..., window);
        };
    }
    // The window that shows the page (the tab's own, or for an attached
    // pop-up its opener tab's); none when no window shows it.
    std::optional<Uuid> pageWindow(const PageSession&) const;
    PromptTurns& promptTurns() { return promptTurns_; }

private:
    LivePages(std::shared_ptr<BrowserStore>, Collaborators, Environment);

    std::shared_ptr<PageWindows> windows() const { return windows_.lock(); }
    std::shared_ptr<PageSheets> sheets() const { return sheets_.lock(); }

    std::shared_ptr<BrowserStore> store_;
    Collaborators collaborators_;
    Environment environment_;
    std::shared_ptr<UserDefaults> sitePermissionDefaults_;
    std::optional<std::string> scratchSuiteName_;
    std::weak_ptr<PageWindows> windows_;
    std::weak_ptr<PageSheets> sheets_;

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
    std::unique_ptr<SpareWebView> spareWebView_; // made with the first preparation
};

} // namespace tavro
