// The one object that knows every open browser window: it makes each window's
// state, lists the windows in the order they were made, remembers the one
// last key, and answers the questions the browser store and the live pages
// ask about windows, as the windows they register (neither holds a window).
// Its program-wide duties — links from outside, asking for a window and
// waiting for it, the archive timers, quitting — are WindowRegistry+Requests.cpp.
// The application makes it once, after the store and the live pages; views
// observe `windowsChanged`.
#pragma once

#include "platform/Connection.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "host/PageWindows.h"
#include "store/StoreWindows.h"
#include "window/WindowRecords.h"
#include "window/WindowState.h"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace tavro {

class AppearancePreferences;
class BrowserStore;
class LivePages;
class PageSession;
class SidebarEntry;
class UpdateModel;
class UserDefaults;

class WindowRegistry final : public std::enable_shared_from_this<WindowRegistry>, public StoreWindows,
                             public PageWindows {
public:
    struct Environment {
        ScheduleFunction windowWaitSchedule = scheduleOnMainLoop;
        ScheduleFunction archiveSchedule = scheduleOnMainLoop;
        // Asking for a window makes one at once in GTK; the request runs on
        // the next turn of the main loop so that the caller finishes first,
        // as it would if the window came later.
        ScheduleFunction nextTurn = scheduleOnMainLoop;
        // Handed to every window made.
        WindowState::Environment windows;
        // None: open windows are not recorded.
        std::shared_ptr<WindowRecords> records;
        Environment();
    };

    // ---- Windows and the answers about them (WindowRegistry.cpp) ----
    // Registers itself as the windows of the store and of the live pages.
    static std::shared_ptr<WindowRegistry> make(std::shared_ptr<BrowserStore>, std::shared_ptr<LivePages>,
        std::shared_ptr<UserDefaults>, bool offersSetup, std::shared_ptr<UpdateModel>, Environment = {});
    ~WindowRegistry() override;
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    const std::vector<std::shared_ptr<WindowState>>& windows() const { return windows_; }
    sigc::signal<void()> windowsChanged;

    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const std::shared_ptr<LivePages>& livePages() const { return livePages_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    const std::shared_ptr<AppearancePreferences>& appearance() const { return appearance_; }
    const std::shared_ptr<UpdateModel>& updates() const { return updates_; }
    bool offersSetup() const { return offersSetup_; }
    bool hasMadeAWindow() const { return hasMadeAWindow_; }

    // Written by the settings while no window exists: the next window made
    // runs the setup again.
    bool owesSetupAgain = false;
    // Opens a new browser window; set by the application.
    std::function<void()> requestWindow;
    // True until the first window arrives or the application has launched.
    bool isLaunching = true;
    // Requests since the person's last action; whoever opens a window
    // itself sets it to 0 before `expectWindow`.
    int windowRequestsSinceAction = 0;

    // The allow list of content blocking, for the windows made from now on.
    void useSiteBlockingList(std::shared_ptr<SiteBlockingList> list) { environment_.windows.siteBlockingList = std::move(list); }
    std::shared_ptr<WindowState> makeWindow(const std::optional<WindowState::SceneSelection>&);
    void windowArrived(const std::shared_ptr<WindowState>&);
    void windowClosed(const WindowState&);
    void windowBecameKey(const WindowState&);
    std::shared_ptr<WindowState> linkTargetWindow() const;
    std::shared_ptr<WindowState> windowShowing(const Uuid& entryID) const;
    std::shared_ptr<WindowState> lastKeyWindow() const;

    // What the store asks of the windows.
    std::set<Uuid> shownEntryIDs() const override;
    void entriesRemoved(const std::vector<Uuid>&) override;
    void folderDeleted(const Uuid& folderID) override;
    // What the live pages ask of the windows.
    std::optional<Uuid> spaceOfWindowShowing(const Uuid& entryID) const override;
    std::optional<Uuid> windowIDShowing(const Uuid& entryID) const override;
    std::optional<Uuid> lastUsedSpaceID() const override;
    void openInForeground(const std::shared_ptr<SidebarEntry>& opened,
        const std::shared_ptr<SidebarEntry>& opener) override;
    void closeForItsPage(const std::shared_ptr<SidebarEntry>&) override;
    void sessionChanged(const std::shared_ptr<PageSession>&) override;

    // The windows recorded when the program last ran, read once when the
    // registry was made, for the application to open again.
    const std::vector<WindowRecords::Record>& restorableWindows() const { return restorableWindows_; }
    void windowResized(const WindowState&, int width, int height);

    // ---- Window requests, external links and archive timers (WindowRegistry+Requests.cpp) ----
    void openExternalLinks(const std::vector<Url>&);
    void requestWindowIfNeeded();
    void expectWindow();
    void windowWaitEnded(int waitID);
    bool handleReopen();
    void prepareForTermination();
    void start();
    void scheduleLaunchArchive();
    void stopArchiving();
    void launchArchiveFired();
    void hourlyArchiveFired();

    bool isWindowOnTheWay() const { return isWindowOnTheWay_; }
    bool owesReopenWindow() const { return owesReopenWindow_; }
    bool owesLaunchArchive() const { return owesLaunchArchive_; }
    bool isArchiving() const { return bool(cancelArchive_); }
    const std::vector<Url>& pendingLinks() const { return pendingLinks_; }

    static constexpr Duration windowWaitDuration = std::chrono::seconds(2);
    static constexpr Duration launchArchiveDelay = std::chrono::seconds(2);
    static constexpr Duration archiveInterval = std::chrono::seconds(3600);
    static constexpr int retriesPerAction = 2;

private:
    WindowRegistry(std::shared_ptr<BrowserStore>, std::shared_ptr<LivePages>, std::shared_ptr<UserDefaults>,
        bool offersSetup, std::shared_ptr<UpdateModel>, Environment);
    void watch(const std::shared_ptr<WindowState>&);
    void recordWindowsSoon();
    void recordWindows();

    // WindowRegistry+Requests.cpp
    void callRequestWindow();
    void archivePass();

    std::vector<std::shared_ptr<WindowState>> windows_;
    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<LivePages> livePages_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<AppearancePreferences> appearance_;
    std::shared_ptr<UpdateModel> updates_;
    bool offersSetup_;
    Environment environment_;
    bool hasMadeAWindow_ = false;

    bool isWindowOnTheWay_ = false;
    struct WindowWait {
        int id;
        CancelFunction cancel;
    };
    std::optional<WindowWait> windowWait_;
    int windowWaitCount_ = 0;
    bool owesReopenWindow_ = false;
    std::vector<Url> pendingLinks_;
    std::weak_ptr<WindowState> lastKeyWindow_;
    CancelFunction cancelArchive_;
    bool owesLaunchArchive_ = false;
    CancelFunction cancelLaunchArchive_;

    std::vector<WindowRecords::Record> restorableWindows_;
    // What each listed window is recorded by, and the connections that
    // rewrite the record when it changes.
    struct Watch {
        std::optional<WindowRecords::Size> size;
        std::vector<Connection> connections;
    };
    std::unordered_map<const WindowState*, Watch> watches_;
    CancelFunction cancelRecord_; // set while a write of the record waits
    // Set on quit: windows closing after it stay in the record.
    bool recordsAreFinal_ = false;
};

} // namespace tavro
