// The one object graph of the program: every long-lived collaborator, made
// once at launch in a fixed order and kept until the process ends. The
// application makes it in its primary instance's start-up (a second launch
// builds nothing); windows and services reach the store, the live pages and
// the registry through it, and it hands each the collaborators it needs.
// Objects that later parts of the program add (Quick Search, the update
// model, the settings' navigation, the download store) join the build at
// their place in the order.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Uuid.h"
#include "store/SearchEngine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace tavro {

class BrowserStore;
class ContentBlocker;
class DownloadStore;
class FaviconStore;
class LivePages;
class ModelContainer;
class PageSheets;
class QuickSearchController;
class QuickSearchPreferences;
class SessionWaiter;
class UpdateModel;
class SettingsNavigation;
class UserDefaults;
class WindowRegistry;

class Browser {
public:
    enum class Mode { ordinary, testHost };

    // The suites the test host keeps its settings in; emptied before each run.
    static constexpr const char* testHostSuiteName = "TavroMacTestHost";
    static constexpr const char* testHostSitePermissionsSuiteName = "TavroMacTestHost.sitePermissions";
    // A results address on this computer ("http://127.0.0.1:PORT/search?q=%@")
    // that stands in for every search engine's, for the end-to-end tests:
    // any other address is ignored.
    static constexpr const char* testResultsAddressKey = "testing.searchResultsAddress";
    // Visits older than this many days go at each launch.
    static constexpr int historyDays = 180;

    // What the build calls on the platform, one function per thing it makes
    // or does; the build decides which to call and in what order. Tests
    // replace them to record that order or to hand in stores in memory.
    struct Collaborators {
        std::function<std::shared_ptr<ModelContainer>()> inMemoryContainer;
        std::function<std::shared_ptr<ModelContainer>()> onDiskContainer;
        std::function<std::shared_ptr<UserDefaults>()> standardDefaults;
        std::function<void(const std::string& suite)> removePersistentDomain;
        // A test-host suite of that name; none when it cannot be opened.
        std::function<std::shared_ptr<UserDefaults>(const std::string& suite)> openTestHostSuite;
        // Sweeping what an earlier run left of its downloads: unfinished
        // staging folders and stale placeholders in the Downloads folder.
        // Empty: skipped.
        std::function<void(Date now)> prepareDownloadFolders;
        // Empty: the store runs without a download store.
        std::function<std::shared_ptr<DownloadStore>(Mode)> makeDownloadStore;
        std::function<std::shared_ptr<BrowserStore>(std::shared_ptr<ModelContainer>, std::shared_ptr<UserDefaults>,
            std::shared_ptr<DownloadStore>)> makeStore;
        std::function<void(BrowserStore&, int days, Date now)> pruneHistory;
        // The one content blocker; empty: pages load without content rules.
        std::function<std::shared_ptr<ContentBlocker>()> contentBlocker;
        std::function<std::shared_ptr<LivePages>(std::shared_ptr<BrowserStore>,
            std::shared_ptr<UserDefaults> sitePermissionDefaults, std::function<std::shared_ptr<SessionWaiter>()>,
            std::shared_ptr<ContentBlocker>)> makeLivePages;
        // The one update model; the updater runs only outside the test host,
        // for a copy that can replace itself.
        std::function<std::shared_ptr<UpdateModel>(Mode, std::shared_ptr<UserDefaults>)> makeUpdates;
        std::function<std::shared_ptr<WindowRegistry>(std::shared_ptr<BrowserStore>, std::shared_ptr<LivePages>,
            std::shared_ptr<UserDefaults>, bool offersSetup, Mode, std::shared_ptr<UpdateModel>)> makeRegistry;
        // The one favicon store every window's lists read; empty: icons are
        // kept in memory only, and none is ever fetched.
        std::function<std::shared_ptr<FaviconStore>()> makeFavicons;
        // The sheets through which pages ask the person, on the registry's
        // windows; empty: every page's question gets its negative answer.
        std::function<std::shared_ptr<PageSheets>(std::shared_ptr<WindowRegistry>)> makeSheets;
        // The Quick Search controller, made last over the finished graph;
        // empty: no Quick Search.
        std::function<std::shared_ptr<QuickSearchController>(Browser&)> makeQuickSearch;
        DateSupplier now;

        // The real ones: the store file and settings under the XDG folders,
        // window records in their own suite (in memory for the test host).
        static Collaborators standard();
    };

    Browser(Mode, Collaborators = Collaborators::standard());
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser();

    Mode mode() const { return mode_; }
    const std::shared_ptr<ModelContainer>& container() const { return container_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const std::shared_ptr<ContentBlocker>& contentBlocker() const { return contentBlocker_; }
    const std::shared_ptr<LivePages>& livePages() const { return livePages_; }
    const std::shared_ptr<WindowRegistry>& registry() const { return registry_; }
    const std::shared_ptr<FaviconStore>& favicons() const { return favicons_; }
    const std::shared_ptr<PageSheets>& sheets() const { return sheets_; }
    const std::shared_ptr<DownloadStore>& downloads() const { return downloads_; }
    const std::shared_ptr<UpdateModel>& updates() const { return updates_; }
    // Which settings pane and confirmation show; kept for the whole run.
    const std::shared_ptr<SettingsNavigation>& settingsNavigation() const { return settingsNavigation_; }
    const std::shared_ptr<QuickSearchPreferences>& quickSearchPreferences() const { return quickSearchPreferences_; }
    // None when the build was given no maker.
    const std::shared_ptr<QuickSearchController>& quickSearch() const { return quickSearch_; }

    // At quit: the downloads still running are cancelled, and a staged
    // update is installed.
    void willTerminate();
    // The new copy to start once the program has ended, when the person
    // chose to install an update now.
    static std::optional<std::filesystem::path> programToStartAfterQuit();

    // The search engine the person chose, read from the defaults at each
    // call; Google when none or an unknown one is stored.
    SearchEngine engine() const;

    // The toplevel of the open browser window with that id; null when the
    // registry lists no such window or it is not on screen.
    static GtkWindow* toplevelOf(const std::shared_ptr<WindowRegistry>&, const Uuid& windowID);

private:
    static void useTestResultsAddress(const UserDefaults&);

    Mode mode_;
    std::shared_ptr<ModelContainer> container_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<DownloadStore> downloads_;
    std::shared_ptr<UserDefaults> sitePermissionDefaults_;
    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<ContentBlocker> contentBlocker_;
    std::shared_ptr<LivePages> livePages_;
    std::shared_ptr<UpdateModel> updates_;
    std::shared_ptr<WindowRegistry> registry_;
    std::shared_ptr<FaviconStore> favicons_;
    std::shared_ptr<PageSheets> sheets_; // the live pages hold it weakly
    std::shared_ptr<SettingsNavigation> settingsNavigation_;
    std::shared_ptr<QuickSearchPreferences> quickSearchPreferences_;
    std::shared_ptr<QuickSearchController> quickSearch_;
};

} // namespace tavro
