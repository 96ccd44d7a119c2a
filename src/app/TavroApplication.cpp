#include "app/TavroApplication.h"

#include "app/AppDelegate.h"
#include "app/Browser.h"
#include "app/QuickSearchRegistrationAdapter.h"
#include "app/StartupTimeline.h"
#include "app/Stylesheets.h"
#include "app/TestHost.h"
#include "app/WindowActions.h"
#include "app/WindowsReport.h"
#include "favicon/FaviconStore.h"
#include "design/KitLook.h"
#include "host/LivePages.h"
#include "platform/LoginItem.h"
#include "platform/NumberText.h"
#include "platform/ProductSite.h"
#include "platform/Url.h"
#include "store/BrowserStore.h"
#include "store/SharedAnimations.h"
#include "window/WindowState.h"
#include "platform/UserDefaults.h"
#include "quicksearch/QuickSearchController.h"
#include "settings/ProgramCredits.h"
#include "settings/SettingsWindow.h"
#include "site/ContentBlocker.h"
#include "updates/DirectUpdateEngine.h"
#include "updates/UpdateControlContent.h"
#include "updates/UpdateModel.h"
#include "site/FilterListUpdater.h"
#include "browser/BrowserWindow.h"
#include "browser/BrowserWindowRoot.h"
#include "design/TavroMenuBarIcon.h"
#include "settings/ShortcutRecorder.h"
#include "window/QuickSearchMenuBarItem.h"
#include "settings/GuideWindow.h"
#include "settings/SetupOverlay.h"
#include "sidebar/KeyedList.h"
#include "window/WindowRegistry.h"

#include <adwaita.h>
#include <glib-unix.h>
#include <giomm/simpleaction.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <utility>

namespace tavro {

namespace {

// Marks the first-frame handler so that it can take itself off.
constexpr int firstFrameMark = 0x7a1f;

// After the launch, the locale data for counts is read on a worker.
constexpr auto numberTextDelay = std::chrono::seconds(2);

// Read from the engine's store, the rule lists are ready within a few main
// loop turns; lists still compiling keep the first page waiting as any page
// waits, and the windows open without them.
constexpr auto rulesWaitAtLaunch = std::chrono::milliseconds(200);

// GTK asks the session bus for the accessibility bus's address when it
// builds the first window, and waits for the answer. Where that bus has not
// started yet (a session's first program), the question starts it and the
// window waits for that too. Asked here first, without waiting, the bus
// starts beside the rest of the start-up.
void startAccessibilityBus(GDBusConnection* connection)
{
    const char* accessibility = g_getenv("GTK_A11Y");
    if (!connection || (accessibility && g_str_equal(accessibility, "none")) || g_getenv("AT_SPI_BUS_ADDRESS"))
        return;
    g_dbus_connection_call(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

} // namespace

Glib::RefPtr<TavroApplication> TavroApplication::create()
{
    return Glib::make_refptr_for_instance<TavroApplication>(new TavroApplication());
}

TavroApplication::TavroApplication()
    : Gtk::Application(applicationID,
          Gio::Application::Flags::HANDLES_COMMAND_LINE | Gio::Application::Flags::HANDLES_OPEN
              | (isTestHost() ? Gio::Application::Flags::NON_UNIQUE : Gio::Application::Flags::NONE))
{
    // A logout ends the program through the session manager, which then
    // runs the same shutdown as Quit.
    property_register_session() = true;
    // Parsed here and handed to the first instance with the command line.
    add_main_option_entry(Gio::Application::OptionType::BOOL, loginLaunchOption, '\0',
        "Started by the login item: open no window");
    add_main_option_entry(Gio::Application::OptionType::BOOL, toggleQuickSearchOption, '\0',
        "Show or hide the Quick Search card");
}

TavroApplication::~TavroApplication()
{
    for (auto source : signalSources_)
        g_source_remove(source);
    if (closeRequestHook_)
        g_signal_remove_emission_hook(closeRequestSignal_, closeRequestHook_);
}

void TavroApplication::on_startup()
{
    noteStartupMilestone("Start-up begins");
    startAccessibilityBus(get_dbus_connection() ? get_dbus_connection()->gobj() : nullptr);
    Gtk::Application::on_startup();
    adw_init();
    noteStartupMilestone("GTK and libadwaita ready");
    KitLook::install();
    loadStylesheets();
    // Until the launch has opened its first window; the application holds
    // itself for each window from then on.
    holdsForLaunch_ = true;
    holdWithoutWindow();

    bool testHost = isTestHost();
    auto browser = std::make_unique<Browser>(testHost ? Browser::Mode::testHost : Browser::Mode::ordinary);
    auto registry = browser->registry();
    // A window of the browser scene, as New Window and a reopen ask for one.
    registry->requestWindow = [this] { openBrowserWindow(); };

    AppDelegate::Platform platform;
    platform.isLoginLaunch = [this] { return isLoginLaunch_; };
    platform.noWindowCanBecomeMain = [this] { return noWindowCanBecomeMain(); };
    platform.activateApplication = [this] { presentLinkTarget(); };
    platform.nextTurn = scheduleOnMainLoop;
    platform.isTestHost = [] { return isTestHost(); };
    delegate_ = AppDelegate::make(std::move(browser), std::move(platform));

    noteStartupMilestone("Store read");
    if (!testHost) {
        if (auto& blocker = delegate_->browser().contentBlocker()) {
            blocker->start();
            spawn([blocker]() -> Task<void> {
                co_await blocker->preparationTask();
                noteStartupMilestone("Content rules ready");
            });
        }
        // Site icons are fetched and cached on disk; the test host keeps
        // nothing of the sort.
        delegate_->browser().favicons()->connect(*delegate_->browser().livePages());
    }

    auto quit = Gio::SimpleAction::create("quit");
    quit->signal_activate().connect([this](const Glib::VariantBase&) { quitProgram(); });
    add_action(quit);
    // New Window works also while no browser window is open.
    auto newWindow = Gio::SimpleAction::create("new-window");
    newWindow->signal_activate().connect([this](const Glib::VariantBase&) {
        auto registry = delegate_->browser().registry();
        registry->windowRequestsSinceAction = 0;
        registry->expectWindow();
        openBrowserWindow();
    });
    add_action(newWindow);
    // The update item reads the one update model: it checks, or installs
    // the update that is ready, and is disabled while the person's own
    // check runs or an install begins.
    if (auto updates = delegate_->browser().updates()) {
        auto checkForUpdates = Gio::SimpleAction::create("check-for-updates");
        std::weak_ptr<UpdateModel> weakUpdates = updates;
        checkForUpdates->signal_activate().connect([weakUpdates](const Glib::VariantBase&) {
            auto model = weakUpdates.lock();
            if (!model)
                return;
            if (UpdateCommand::of(model->channel(), model->phase.get()).installs)
                model->installNow();
            else
                model->checkNow();
        });
        auto follow = [weakUpdates, action = checkForUpdates.get()] {
            if (auto model = weakUpdates.lock())
                action->set_enabled(UpdateCommand::of(model->channel(), model->phase.get()).isEnabled);
        };
        follow();
        updates->phase.changed.connect(follow);
        add_action(checkForUpdates);
        // The program becomes active when one of its windows takes the
        // focus; the updater checks then when its last check is an hour old.
        if (auto* engine = dynamic_cast<DirectUpdateEngine*>(updates->engine())) {
            property_active_window().signal_changed().connect([this, engine] {
                if (get_active_window())
                    engine->checkOnActivation();
            });
        }
    }
    auto settings = Gio::SimpleAction::create("settings");
    settings->signal_activate().connect([this](const Glib::VariantBase&) { openSettings(); });
    add_action(settings);
    // The guide: one window, its keys read from the one table.
    auto guide = Gio::SimpleAction::create("guide");
    guide->signal_activate().connect([this](const Glib::VariantBase&) {
        GuideWindow::present(gobj(), [this] {
            auto table = GuideShortcutGroup::all(WindowActions::acceleratorsOf, registeredQuickSearchKeys());
            return new GuideWindow(TavroGuide::load(TavroGuide::Edition::direct), std::move(table));
        });
    });
    add_action(guide);
    // Clearing asks on the Privacy pane; a store whose saved sidebar could
    // not be read offers no clearing.
    auto clearHistory = Gio::SimpleAction::create("clear-history");
    clearHistory->set_enabled(!delegate_->browser().store()->launchReadFailed());
    clearHistory->signal_activate().connect([this](const Glib::VariantBase&) {
        auto& browser = delegate_->browser();
        if (browser.store()->launchReadFailed())
            return;
        browser.settingsNavigation()->showClearData();
        openSettings();
    });
    add_action(clearHistory);
    auto supportPage = Gio::SimpleAction::create("support-page");
    supportPage->signal_activate().connect([this](const Glib::VariantBase&) {
        auto& registry = *delegate_->browser().registry();
        static const auto address = Url::parse(ProductSite::supportPageAddress);
        if (!address)
            return;
        std::vector<Url> urls { *address };
        if (auto target = registry.linkTargetWindow())
            target->withAnimation(SharedAnimations::quickSpring, [&] { registry.openExternalLinks(urls); });
        else
            registry.openExternalLinks(urls);
    });
    add_action(supportPage);
    auto quickSearch = Gio::SimpleAction::create(toggleQuickSearchOption);
    quickSearch->signal_activate().connect([this](const Glib::VariantBase&) { toggleQuickSearch(); });
    add_action(quickSearch);
    // Every key, these two included, comes from the one table.
    WindowActions::setAccelerators(gobj());

    report_ = WindowsReport::fromEnvironment(registry, [](const WindowState& window) -> BrowserWindowRoot* {
        for (auto* listed = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default())); listed;
             listed = listed->next) {
            auto* root = BrowserWindowRoot::of(GTK_WINDOW(listed->data));
            if (root && root->window().get() == &window)
                return root;
        }
        return nullptr;
    });
    installSignalHandlers();

    // A browser window learns that it closes in its own close handler and
    // leaves the registry there. Closing the program's last window of any
    // kind (a browser window, Settings, the Guide) quits first, as Quit does,
    // so that a browser window closed last stays on the record and comes back
    // at the next launch. An emission hook runs before any handler of the
    // signal.
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
    closeRequestSignal_ = g_signal_lookup("close-request", GTK_TYPE_WINDOW);
    closeRequestHook_ = g_signal_add_emission_hook(closeRequestSignal_, 0, onCloseRequest, this, nullptr);
}

void TavroApplication::holdWithoutWindow()
{
    ++holdsWithoutWindow_;
    hold();
}

void TavroApplication::releaseWithoutWindow()
{
    if (holdsWithoutWindow_ == 0)
        return;
    --holdsWithoutWindow_;
    release();
}

void TavroApplication::releaseLaunchHold()
{
    if (std::exchange(holdsForLaunch_, false))
        releaseWithoutWindow();
}

void TavroApplication::followQuickSearchHold()
{
    auto& quickSearch = delegate_->browser().quickSearch();
    bool keeps = quickSearch && quickSearch->keepsProgramRunning();
    if (keeps == holdsForQuickSearch_)
        return;
    holdsForQuickSearch_ = keeps;
    if (keeps)
        holdWithoutWindow();
    else
        releaseWithoutWindow();
}

void TavroApplication::toggleQuickSearch()
{
    auto& quickSearch = delegate_->browser().quickSearch();
    bool wasShown = quickSearch && quickSearch->isShown.get();
    if (quickSearch && !isTestHost())
        quickSearch->toggle();
    if (!wasShown && !(quickSearch && quickSearch->isShown.get()) && noWindowCanBecomeMain())
        reopen();
}

gboolean TavroApplication::onCloseRequest(GSignalInvocationHint*, guint count, const GValue* values, gpointer self)
{
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0]) && GTK_IS_WINDOW(g_value_get_object(&values[0])))
        static_cast<TavroApplication*>(self)->windowWillClose(GTK_WINDOW(g_value_get_object(&values[0])));
    return TRUE; // stays installed
}

void TavroApplication::windowWillClose(GtkWindow* toplevel)
{
    if (isQuitting_ || !delegate_ || holdsWithoutWindow_ > 0 || !isLastWindow(toplevel))
        return;
    if (delegate_->shouldTerminateAfterLastWindowClosed())
        quitProgram();
}

bool TavroApplication::isLastWindow(GtkWindow* closing)
{
    // A sheet or a dialog goes with the window it belongs to, and a window
    // of another program's part (a file chooser) is not ours to count.
    auto standsAlone = [this](GtkWindow* window) {
        return gtk_window_get_application(window) == gobj() && !gtk_window_get_transient_for(window);
    };
    if (!standsAlone(closing))
        return false;
    for (auto* listed = gtk_application_get_windows(gobj()); listed; listed = listed->next) {
        auto* window = GTK_WINDOW(listed->data);
        if (window != closing && standsAlone(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            return false;
    }
    return true;
}

void TavroApplication::installSignalHandlers()
{
    // The desktop's logout and `kill` end the program the same way as Quit,
    // so the windows come back at the next launch.
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        signalSources_.push_back(g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
            static_cast<TavroApplication*>(self)->quitProgram();
            return G_SOURCE_CONTINUE;
        }, this));
    }
}

int TavroApplication::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine)
{
    bool fromLogin = false;
    commandLine->get_options_dict()->lookup_value(loginLaunchOption, fromLogin);
    bool toggle = false;
    commandLine->get_options_dict()->lookup_value(toggleQuickSearchOption, toggle);
    if (toggle) {
        // Only the card: a first launch for it opens no window of its own.
        if (!hasLaunched_)
            startLaunch({}, true);
        afterLaunch([this] { toggleQuickSearch(); });
        return 0;
    }
    // The arguments are the person's typed text, read in the launch's own
    // working folder (a later launch may run in another one).
    std::optional<std::filesystem::path> folder;
    if (auto cwd = commandLine->get_cwd(); !cwd.empty())
        folder = cwd;
    auto engine = delegate_->browser().engine();
    std::vector<std::string> addresses;
    bool hasArguments = false;
    int argc = 0;
    char** argv = commandLine->get_arguments(argc);
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.empty() || argument == "--")
            continue;
        hasArguments = true;
        if (auto address = AppDelegate::commandLineAddress(argument, folder, engine))
            addresses.push_back(address->string());
    }
    g_strfreev(argv);

    if (!hasLaunched_) {
        startLaunch(std::move(addresses), fromLogin);
        return 0;
    }
    // A later launch: its addresses open here, or it asks for a window.
    afterLaunch([this, addresses, hasArguments, fromLogin] {
        if (hasArguments)
            openAddresses(addresses);
        else if (!fromLogin)
            reopen();
    });
    return 0;
}

void TavroApplication::on_open(const type_vec_files& files, const Glib::ustring&)
{
    // The desktop's own open requests (over D-Bus) carry addresses as files.
    std::vector<std::string> addresses;
    for (auto& file : files)
        addresses.push_back(file->get_uri());
    if (!hasLaunched_)
        startLaunch(std::move(addresses), false);
    else
        afterLaunch([this, addresses] { openAddresses(addresses); });
}

void TavroApplication::openAddresses(const std::vector<std::string>& addresses)
{
    // A person who asked the program for something that cannot be opened
    // still finds a window; one already on screen is left as it is.
    if (!delegate_->openURLs(addresses) && noWindowCanBecomeMain())
        reopen();
}

void TavroApplication::on_activate()
{
    if (!hasLaunched_)
        startLaunch({}, false);
    else
        afterLaunch([this] { reopen(); });
}

void TavroApplication::startLaunch(std::vector<std::string> addresses, bool fromLogin)
{
    hasLaunched_ = true;
    // The test host keeps no rule lists; a launch from login opens no page.
    auto blocker = isTestHost() || fromLogin ? nullptr : delegate_->browser().contentBlocker();
    std::function<Task<void>()> ready;
    if (blocker && blocker->areRulesMissing())
        ready = [blocker] { return blocker->preparationTask(); };
    launchWait_.start(std::move(ready), rulesWaitAtLaunch, scheduleOnMainLoop,
        [this, addresses = std::move(addresses), fromLogin] {
            noteStartupMilestone("Launch proceeds");
            if (!isQuitting_)
                launch(addresses, fromLogin);
        });
}

void TavroApplication::afterLaunch(std::function<void()> request)
{
    if (!launchWait_.hold(request))
        request();
}

void TavroApplication::launch(const std::vector<std::string>& addresses, bool fromLogin)
{
    isLoginLaunch_ = fromLogin;
    auto registry = delegate_->browser().registry();
    // The launch's own addresses are handed over first: no window is open
    // yet, so they wait for the first window, which shows them in place of
    // the entry it restores. That entry's page is then loaded only when the
    // person goes back to it, and the page asked for starts first.
    bool opened = delegate_->openURLs(addresses);
    // The windows open at the last quit come back, unless the launch came
    // from login, which opens none.
    size_t restored = 0;
    if (!fromLogin) {
        for (auto& record : registry->restorableWindows()) {
            windowOpened(BrowserWindowRoot::open(
                gobj(), registry, delegate_->browser().favicons(), BrowserWindowRoot::Restore::from(record)));
            ++restored;
        }
    }
    delegate_->didFinishLaunching();
    if (auto& quickSearch = delegate_->browser().quickSearch(); quickSearch && !isTestHost()) {
        quickSearch->setActivate([this] { presentLinkTarget(); });
        quickSearch->keepsProgramRunningChanged.connect([this] { followQuickSearchHold(); });
        quickSearch->start();
        makeMenuBarItem();
        if (report_)
            report_->watchQuickSearch(quickSearch);
    }
    // Addresses that cannot be opened leave the launch as one without any:
    // it still opens a window.
    if (!opened && restored == 0 && delegate_->shouldOpenUntitledFile())
        openBrowserWindow();
    if (report_)
        report_->refresh();
    // Once the launch has had the processor to itself.
    scheduleOnMainLoop(numberTextDelay, [] { prepareNumberTextAhead(); });
    noteStartupMilestone("Launch handled");
}

void TavroApplication::reopen()
{
    if (!delegate_->shouldHandleReopen())
        return;
    // The ordinary reopen: the window used last comes to the front.
    auto windows = get_windows();
    if (!windows.empty())
        windows.front()->present();
    else
        openBrowserWindow();
}

void TavroApplication::openBrowserWindow()
{
    windowOpened(BrowserWindowRoot::open(gobj(), delegate_->browser().registry(), delegate_->browser().favicons(), {}));
}

void TavroApplication::windowOpened(BrowserWindowRoot* root)
{
    noteStartupMilestone("First window built");
    // Presenting maps the window at once; its first frame follows on the
    // frame clock.
    auto watchFirstFrame = +[](GtkWidget* toplevel, gpointer) {
        noteStartupMilestone("First window mapped");
        if (auto* clock = gtk_widget_get_frame_clock(toplevel)) {
            g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* painted, gpointer) {
                noteStartupMilestone("First frame");
                g_signal_handlers_disconnect_matched(painted, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                    GINT_TO_POINTER(firstFrameMark));
            }), GINT_TO_POINTER(firstFrameMark));
        }
    };
    if (gtk_widget_get_mapped(GTK_WIDGET(root->toplevel())))
        watchFirstFrame(GTK_WIDGET(root->toplevel()), nullptr);
    else
        g_signal_connect(root->toplevel(), "map", G_CALLBACK(watchFirstFrame), nullptr);
    WindowActions::install(root->toplevel(), root->window());
    SetupOverlay::Environment setup;
    if (auto blocker = delegate_->browser().contentBlocker()) {
        setup.blocking.isBlocking = [blocker] { return blocker->isEnabled(); };
        setup.blocking.setBlocking = [blocker](bool on) { blocker->setEnabled(on); };
    }
    setup.general = delegate_->browser().registry()->defaults();
    // Only a shortcut the hot key really holds is named.
    setup.quickSearchKeys = [this] { return registeredQuickSearchKeys(); };
    SetupOverlay::attach(root->view(), root->window(), std::move(setup));
    releaseLaunchHold();
    // Each window asks for the weekly refresh of the filter lists; the
    // updater does nothing until one is due. The test host keeps to what it has.
    if (!isTestHost()) {
        if (auto* updater = filterListUpdater())
            spawn([updater]() -> Task<void> { co_await updater->update(false); });
    }
    if (!report_)
        return;
    g_signal_connect_swapped(root->toplevel(), "map", G_CALLBACK(+[](WindowsReport* report) { report->refresh(); }),
        report_.get());
    report_->refresh();
}

FilterListUpdater* TavroApplication::filterListUpdater()
{
    auto& blocker = delegate_->browser().contentBlocker();
    if (isTestHost() || !blocker)
        return nullptr;
    // Never destroyed, like the content blocker it prepares again.
    static auto* updater = new FilterListUpdater(FilterListUpdater::standardCollaborators(blocker));
    return updater;
}

void TavroApplication::openSettings()
{
    auto& browser = delegate_->browser();
    SettingsWindow::Collaborators parts;
    parts.store = browser.store();
    parts.defaults = browser.defaults();
    parts.navigation = browser.settingsNavigation();
    parts.registry = browser.registry();
    // The test host keeps everything in memory: it never touches the
    // person's autostart folder.
    if (!isTestHost())
        parts.loginItem = std::make_shared<MainAppLoginItem>();
    parts.blocker = browser.contentBlocker();
    parts.blockingList = browser.contentBlocker().get();
    parts.updater = filterListUpdater();
    parts.sitePermissions = browser.livePages()->sitePermissions();
    parts.favicons = browser.favicons();
    parts.now = [] { return std::chrono::system_clock::now(); };
    parts.acknowledgements = [] { return ProgramCredits::all(); };
    parts.quickSearch = quickSearchRegistration();
    SettingsWindow::present(gobj(), std::move(parts));
}

std::shared_ptr<QuickSearchRegistrationAdapter> TavroApplication::quickSearchRegistration()
{
    auto& browser = delegate_->browser();
    if (!browser.quickSearch() || isTestHost())
        return nullptr;
    return std::make_shared<QuickSearchRegistrationAdapter>(browser.quickSearch(), browser.quickSearchPreferences());
}

std::optional<std::string> TavroApplication::registeredQuickSearchKeys()
{
    auto registration = quickSearchRegistration();
    return registration ? registration->registeredKeys() : std::nullopt;
}

void TavroApplication::makeMenuBarItem()
{
    auto& browser = delegate_->browser();
    std::weak_ptr<QuickSearchController> weakCard = browser.quickSearch();
    QuickSearchMenuBarItem::Collaborators parts;
    parts.preferences = browser.quickSearchPreferences();
    parts.appearance = browser.registry()->appearance();
    parts.isTestHost = isTestHost();
    parts.isCardShown = [weakCard] {
        auto card = weakCard.lock();
        return card && card->isShown.get();
    };
    parts.showCard = [weakCard](uint32_t timestamp) {
        if (auto card = weakCard.lock())
            card->show(timestamp);
    };
    parts.hideCard = [weakCard] {
        if (auto card = weakCard.lock())
            card->hide();
    };
    parts.openNewWindow = [this] { openBrowserWindow(); };
    parts.openSettings = [this] { openSettings(); };
    parts.quit = [this] { quitProgram(); };
    parts.layout = ShortcutRecorder::layoutCharacter;
    parts.icon = TavroMenuBarIcon::pixmaps();
    if (!parts.preferences || !parts.appearance)
        return;
    menuBarItem_ = std::make_unique<QuickSearchMenuBarItem>(std::move(parts));
    // While a tray host shows the item the program stays running for it.
    menuBarItem_->shownChanged.connect([this, weakCard] {
        if (auto card = weakCard.lock(); card && menuBarItem_)
            card->setMenuBarItemShown(menuBarItem_->isShown());
    });
    if (auto card = weakCard.lock())
        card->setMenuBarItemShown(menuBarItem_->isShown());
}

void TavroApplication::presentLinkTarget()
{
    auto target = delegate_->browser().registry()->linkTargetWindow();
    for (auto* window : get_windows()) {
        auto* root = BrowserWindowRoot::of(window->gobj());
        if (root && root->window() == target) {
            window->present();
            return;
        }
    }
}

bool TavroApplication::noWindowCanBecomeMain()
{
    for (auto* window : get_windows()) {
        auto* root = BrowserWindowRoot::of(window->gobj());
        if (window->get_visible() || (root && root->isPresentPending()))
            return false;
    }
    return true;
}

void TavroApplication::quitProgram()
{
    if (isQuitting_)
        return;
    isQuitting_ = true;
    if (delegate_)
        delegate_->willTerminate();
    releaseLaunchHold();
    quit();
}

void TavroApplication::on_shutdown()
{
    // Quitting by any other way still records the windows before they go.
    if (delegate_)
        delegate_->willTerminate();
    report_.reset();
    menuBarItem_.reset();
    if (auto hook = std::exchange(closeRequestHook_, 0))
        g_signal_remove_emission_hook(closeRequestSignal_, hook);
    for (auto* window : get_windows())
        gtk_window_destroy(window->gobj());
    BrowserWindowRoot::finishClosing();
    KeyedList::freeRowsLetGo();
    Gtk::Application::on_shutdown();
    // Settings reach their files a moment after they change; the main loop
    // that would have run those saves has ended.
    UserDefaults::flushAll();
}

} // namespace tavro
