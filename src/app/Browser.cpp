#include "app/Browser.h"

#include "browser/BrowserWindowRoot.h"
#include "browser/PageSheetsView.h"
#include "commandbar/CommandBarSources.h"
#include "engine/SessionWaiter.h"
#include "engine/WebKitDownloads.h"
#include "engine/WebKitWebsiteData.h"
#include "favicon/FaviconStore.h"
#include "host/LivePages.h"
#include "updates/DirectUpdateEngine.h"
#include "platform/Paths.h"
#include "updates/UpdateModel.h"
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "quicksearch/DeepSearchMaker.h"
#include "quicksearch/QuickSearchController.h"
#include "engine/WebViewConfiguration.h"
#include "settings/SettingsNavigation.h"
#include "settings/SetupFlow.h"
#include "site/ContentBlocker.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/DownloadStore.h"
#include "store/ModelContainer.h"
#include "store/QuickSearchPreferences.h"
#include "window/WindowRecords.h"
#include "window/WindowRegistry.h"

namespace tavro {

Browser::Collaborators Browser::Collaborators::standard()
{
    Collaborators collaborators;
    collaborators.now = [] { return std::chrono::system_clock::now(); };
    collaborators.inMemoryContainer = [] { return ModelContainer::inMemory(); };
    collaborators.onDiskContainer = [now = collaborators.now] { return openModelContainer(defaultStoreFile(), now); };
    collaborators.standardDefaults = [] { return UserDefaults::standard(); };
    collaborators.removePersistentDomain = [](const std::string& suite) { UserDefaults::removePersistentDomain(suite); };
    collaborators.openTestHostSuite = [](const std::string& suite) { return UserDefaults::inMemory(suite); };
    collaborators.prepareDownloadFolders = [](Date now) {
        DownloadMover::sweepStagingRoot(downloadStagingDirectory());
        DownloadMover::sweepLeftoverPlaceholders(downloadsDirectory(), now);
    };
    collaborators.makeDownloadStore = [](Mode mode) {
        return mode == Mode::testHost ? DownloadStore::forTesting() : DownloadStore::make(DownloadStore::Collaborators::standard());
    };
    collaborators.makeStore = [](auto container, auto defaults, auto downloads) {
        return BrowserStore::make(std::move(container), std::move(defaults), std::move(downloads));
    };
    collaborators.pruneHistory = [](BrowserStore& store, int days, Date now) { store.pruneHistory(days, now); };
    collaborators.contentBlocker = [] {
        // Never destroyed: the engine's objects it holds must not be let go
        // after the engine itself has shut down at exit.
        static const auto* blocker =
            new std::shared_ptr<ContentBlocker>(std::make_shared<ContentBlocker>(ContentBlocker::standardCollaborators()));
        return *blocker;
    };
    collaborators.makeLivePages = [](auto store, auto sitePermissionDefaults, auto waiters, auto contentBlocker) {
        // The pages' downloads go to the store's engine adapter.
        std::shared_ptr<DownloadTaker> downloads;
        if (store->downloads())
            downloads = WebKitDownloads::make(store->downloads());
        return LivePages::make(std::move(store),
            { std::move(sitePermissionDefaults), std::move(waiters), std::move(contentBlocker), std::move(downloads),
                true });
    };
    collaborators.makeUpdates = [](Mode mode, std::shared_ptr<UserDefaults> defaults) {
        auto location = InstallFolder::running();
        auto channel = updateChannelFor(location);
        std::shared_ptr<DirectUpdateEngine> engine;
        if (mode == Mode::ordinary && channel == UpdateChannel::direct) {
            SoftwareUpdater::Options options;
            options.location = *location;
            options.installedBuild = TAVRO_BUILD;
            options.defaults = std::move(defaults);
            // "Update Now" quits the way the menu's Quit does; the quit path
            // then installs and starts the new copy.
            options.requestQuit = [] {
                if (auto* application = g_application_get_default())
                    g_action_group_activate_action(G_ACTION_GROUP(application), "quit", nullptr);
            };
            engine = std::make_shared<DirectUpdateEngine>(std::move(options), scheduleOnMainLoop);
        }
        return UpdateModel::make(channel, std::move(engine), scheduleOnMainLoop);
    };
    collaborators.makeRegistry = [](auto store, auto livePages, auto defaults, bool offersSetup, Mode mode, auto updates) {
        WindowRegistry::Environment environment;
        environment.records = mode == Mode::testHost ? WindowRecords::inMemory() : WindowRecords::standard();
        environment.windows.makeSetupFlow = [](const WindowState::SetupRequest& request) {
            auto flow = std::make_shared<SetupFlow>(request.store, request.appearance,
                request.mode == WindowState::SetupMode::again ? SetupFlow::Mode::again : SetupFlow::Mode::firstRun,
                request.themedSpaceID);
            flow->showThemePreview = request.showThemePreview;
            return flow;
        };
        environment.windows.endSetupFlow = [](const std::shared_ptr<SetupFlow>& flow, WindowState::SetupEnding ending) {
            switch (ending) {
            case WindowState::SetupEnding::skipped:
                return flow->end(SetupFlow::Ending::skipped);
            case WindowState::SetupEnding::finished:
                return flow->end(SetupFlow::Ending::finished);
            case WindowState::SetupEnding::interrupted:
                return flow->end(SetupFlow::Ending::interrupted);
            }
        };
        return WindowRegistry::make(std::move(store), std::move(livePages), std::move(defaults), offersSetup,
            std::move(updates), std::move(environment));
    };
    collaborators.makeFavicons = [] {
        return std::make_shared<FaviconStore>(FaviconStore::standardLoader(), FaviconStore::defaultDirectory());
    };
    collaborators.makeSheets = [](std::shared_ptr<WindowRegistry> registry) -> std::shared_ptr<PageSheets> {
        std::weak_ptr<WindowRegistry> weakRegistry = registry;
        PageSheetsView::Collaborators sheets;
        sheets.windowFor = [weakRegistry](const Uuid& windowID) { return toplevelOf(weakRegistry.lock(), windowID); };
        sheets.activeWindow = [weakRegistry]() -> GtkWindow* {
            auto held = weakRegistry.lock();
            auto key = held ? held->lastKeyWindow() : nullptr;
            return key ? toplevelOf(held, key->id()) : nullptr;
        };
        return std::make_shared<PageSheetsView>(std::move(sheets));
    };
    collaborators.makeQuickSearch = [](Browser& browser) {
        QuickSearchController::Collaborators parts;
        QuickSearchModel::Collaborators card;
        card.engine = [&browser] { return browser.engine(); };
        card.now = [] { return std::chrono::system_clock::now(); };
        // Over the store as it stands at the showing's first edit, from the
        // index the command bar keeps.
        card.makeCompletions = QuickSearchModel::keptCompletions(browser.store());
        // Deep Search's model server follows the address the settings keep;
        // without one, Deep Search is not offered.
        auto modelServer = std::make_shared<LocalModelServer>();
        modelServer->followAddressSetting(browser.defaults());
        auto deepSearch = std::make_shared<DeepSearchMaker>(DeepSearchMaker::Collaborators {
            .engine = [&browser] { return browser.engine(); },
            .modelServer = modelServer,
        });
        card.deepSearchAvailable = [deepSearch] { return deepSearch->isAvailable(); };
        card.makeDeepSearch = [deepSearch](const std::string& query) { return deepSearch->make(query); };
        card.deepSearchUnavailableReason = [deepSearch] { return deepSearch->unavailableReason(); };
        parts.model = std::make_shared<QuickSearchModel>(std::move(card));
        parts.deepSearch = deepSearch;
        parts.registry = browser.registry();
        parts.preferences = browser.quickSearchPreferences();
        parts.engine = [&browser] { return browser.engine(); };
        parts.dataStore = [] { return quickSearchDataStore(); };
        // Bringing a window forward is the application's: it sets `activate`.
        parts.timer = scheduleOnMainLoop;
        auto controller = QuickSearchController::make(std::move(parts));
        // Deep Search reads the result addresses of the card's results page.
        deepSearch->results = [weak = std::weak_ptr<QuickSearchController>(controller)]() -> ResultLinksSource* {
            auto held = weak.lock();
            return held ? &held->ensureResultsWebView() : nullptr;
        };
        // The card forgets its search with the rest of the browsing data.
        browser.store()->browsingDataCleared.connect([weak = std::weak_ptr<QuickSearchController>(controller)] {
            if (auto held = weak.lock())
                held->forgetBrowsingData();
        });
        return controller;
    };
    return collaborators;
}

GtkWindow* Browser::toplevelOf(const std::shared_ptr<WindowRegistry>& registry, const Uuid& windowID)
{
    if (!registry)
        return nullptr;
    // Only a window the registry still lists shows pages.
    const auto& windows = registry->windows();
    auto listed = std::find_if(windows.begin(), windows.end(), [&](auto& window) { return window->id() == windowID; });
    if (listed == windows.end())
        return nullptr;
    GtkWindow* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (auto* item = toplevels; item && !found; item = item->next) {
        auto* root = BrowserWindowRoot::of(GTK_WINDOW(item->data));
        if (root && root->window() == *listed)
            found = root->toplevel();
    }
    g_list_free(toplevels);
    return found;
}

Browser::Browser(Mode mode, Collaborators parts)
    : mode_(mode)
{
    bool testHost = mode == Mode::testHost;
    auto testHostSuite = [&](const char* name) {
        // Nothing of an earlier test run may leak into this one.
        parts.removePersistentDomain(name);
        auto suite = parts.openTestHostSuite(name);
        return suite ? suite : parts.standardDefaults();
    };

    // Before any web view asks for a session: the test host's cookies and
    // site data stay in memory with the rest of its data.
    if (testHost)
        keepWebsiteDataInMemory();
    container_ = testHost ? parts.inMemoryContainer() : parts.onDiskContainer();
    defaults_ = testHost ? testHostSuite(testHostSuiteName) : parts.standardDefaults();
    if (!testHost && parts.prepareDownloadFolders)
        parts.prepareDownloadFolders(parts.now());
    if (parts.makeDownloadStore)
        downloads_ = parts.makeDownloadStore(mode);
    sitePermissionDefaults_ = testHost ? testHostSuite(testHostSitePermissionsSuiteName) : parts.standardDefaults();

    store_ = parts.makeStore(container_, defaults_, downloads_);
    useTestResultsAddress(*defaults_);

    // A store that could not read the saved sidebar saves nothing this run,
    // so it must not delete history either.
    if (!testHost && !store_->launchReadFailed())
        parts.pruneHistory(*store_, historyDays, parts.now());

    // Read on a worker while the launch builds the windows, so that the
    // command bar's first key finds its history and completion index ready.
    CommandBarSources::of(store_);

    // Each page session gets a waiter of its own that runs in real time.
    auto sessionWaiters = [] { return std::make_shared<SessionWaiter>(SessionWaiter::Timing::realTime); };
    if (parts.contentBlocker)
        contentBlocker_ = parts.contentBlocker();
    livePages_ = parts.makeLivePages(store_, sitePermissionDefaults_, sessionWaiters, contentBlocker_);

    if (parts.makeUpdates)
        updates_ = parts.makeUpdates(mode, defaults_);
    registry_ = parts.makeRegistry(store_, livePages_, defaults_, !testHost, mode, updates_);
    registry_->useSiteBlockingList(contentBlocker_);
    // A fresh store offers the setup, unless this profile has finished or
    // skipped it already (which wrote the flag false).
    auto pending = defaults_->find("mac.setupPending");
    bool setupDone = pending && pending->is_boolean() && !pending->get<bool>();
    if (store_->launchFoundNoSpaces() && !setupDone)
        registry_->appearance()->setSetupPending(true);

    // Fetching icons starts only when the application connects the store to
    // the live pages; the test host never does.
    favicons_ = parts.makeFavicons ? parts.makeFavicons() : FaviconStore::inMemory();

    // Clearing history for all time forgets the icons too; every clear
    // removes the engine's website data of its range.
    store_->setWebsiteData(std::make_shared<WebKitWebsiteData>(WebKitWebsiteData::defaultStores()));
    store_->setForgetIcons([weakIcons = std::weak_ptr<FaviconStore>(favicons_)] {
        if (auto icons = weakIcons.lock())
            icons->removeAll();
    });

    if (parts.makeSheets) {
        sheets_ = parts.makeSheets(registry_);
        livePages_->setSheets(sheets_);
    }
    settingsNavigation_ = std::make_shared<SettingsNavigation>();
    quickSearchPreferences_ = std::make_shared<QuickSearchPreferences>(defaults_);
    if (parts.makeQuickSearch)
        quickSearch_ = parts.makeQuickSearch(*this);
}

Browser::~Browser() = default;

namespace {
std::optional<std::filesystem::path>& programAfterQuit()
{
    static std::optional<std::filesystem::path> program;
    return program;
}
} // namespace

std::optional<std::filesystem::path> Browser::programToStartAfterQuit()
{
    return programAfterQuit();
}

void Browser::willTerminate()
{
    // The running program keeps its files open, so the copy can be swapped
    // under it; the new one starts once this one has saved and ended.
    if (auto* engine = updates_ ? dynamic_cast<DirectUpdateEngine*>(updates_->engine()) : nullptr)
        programAfterQuit() = engine->installOnQuit();
    if (!downloads_)
        return;
    // Nothing about downloads outlives the run: the running ones stop, and a
    // finished one whose copy into another file system runs is waited for,
    // since the main loop will not deliver its end.
    downloads_->cancelAll();
    downloads_->finishMovesNow();
}

void Browser::useTestResultsAddress(const UserDefaults& defaults)
{
    auto stored = defaults.stringForKey(testResultsAddressKey);
    if (!stored)
        return;
    // "%@" is no escape an address may hold: the words' place is checked filled.
    auto at = stored->find("%@");
    if (at == std::string::npos)
        return;
    auto url = Url::parse(std::string(*stored).replace(at, 2, "words"));
    auto host = url ? url->lowercasedHost() : std::nullopt;
    // Only this computer: the setting must never send a person's words to a
    // host nobody chose, nor in clear over the network.
    if (!host || url->scheme() != "http" || (*host != "127.0.0.1" && *host != "localhost" && *host != "::1"
        && *host != "[::1]"))
        return;
    SearchEngine::setResultsAddressForTesting(*stored);
}

SearchEngine Browser::engine() const
{
    return SearchEngine::fromStoredValue(defaults_->stringForKey("searchEngine"));
}

} // namespace tavro
