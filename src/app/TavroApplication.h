// The program as the desktop sees it: one unique GTK application,
// "com.tavro.browser". Only the first instance builds the object graph; a
// later launch hands its addresses to it, or asks it for a window, and
// builds nothing. It restores the windows recorded at the last quit and
// always leaves a window on screen after a launch that asked for one. On
// Quit (the menu, SIGTERM, SIGINT, SIGHUP, or closing its last window of any
// kind while nothing else holds it) it records the open windows and saves
// every page's state before any window goes. Only a launch from login and
// Quick Search keep it running without a window. In the test-host mode it
// runs alone (not unique) with everything in memory.
#pragma once

#include "app/LaunchWait.h"
#include "platform/ApplicationID.h"

#include <gtkmm/application.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class AppDelegate;
class FilterListUpdater;
class QuickSearchMenuBarItem;
class QuickSearchRegistrationAdapter;
class BrowserWindowRoot;
class WindowsReport;

class TavroApplication : public Gtk::Application {
public:
    static constexpr const char* applicationID = tavro::applicationID;
    // Passed by the login item's autostart entry: a launch from login opens
    // no window.
    static constexpr const char* loginLaunchOption = "launched-at-login";
    // Shows or hides the Quick Search card of the running program, for a
    // person to bind in the desktop's keyboard settings.
    static constexpr const char* toggleQuickSearchOption = "toggle-quick-search";

    static Glib::RefPtr<TavroApplication> create();
    ~TavroApplication() override;

    AppDelegate* delegate() const { return delegate_.get(); }
    // Ends the program the orderly way; what Quit and the signals call.
    void quitProgram();
    // Something of the program other than its windows wants it running (the
    // card's shortcut, a tray item): it keeps running while it does, also
    // when the last window closes. Each hold is released once.
    void holdWithoutWindow();
    void releaseWithoutWindow();

protected:
    TavroApplication();
    void on_startup() override;
    int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>&) override;
    void on_open(const type_vec_files&, const Glib::ustring& hint) override;
    void on_activate() override;
    void on_shutdown() override;

private:
    // The first launch. One that opens windows first gives the rule lists a
    // moment (at most `rulesWaitAtLaunch`) to be read: a page the windows
    // load then goes to the engine while they are built, and its web
    // process starts beside them instead of after the first frame. Requests
    // that come meanwhile follow the launch.
    void startLaunch(std::vector<std::string> addresses, bool fromLogin);
    void launch(const std::vector<std::string>& addresses, bool fromLogin);
    // Runs a later request now, or after the launch while it still waits.
    void afterLaunch(std::function<void()> request);
    // Addresses handed to the running program by a later launch or the desktop.
    void openAddresses(const std::vector<std::string>& addresses);
    void reopen();
    void openBrowserWindow();
    // Gives a new window its actions and the report its news.
    void windowOpened(BrowserWindowRoot*);
    void presentLinkTarget();
    // The Quick Search controller as the settings see it; none in the test
    // host or without Quick Search.
    std::shared_ptr<QuickSearchRegistrationAdapter> quickSearchRegistration();
    // The Quick Search shortcut's keys, named only while registered.
    std::optional<std::string> registeredQuickSearchKeys();
    // Opens the settings window on the pane last shown, or brings it forward.
    void openSettings();
    // The one updater of the filter lists; none in the test host.
    FilterListUpdater* filterListUpdater();
    bool noWindowCanBecomeMain();
    void installSignalHandlers();
    void releaseLaunchHold();
    // A launch that asked only for the card gets a window when the card
    // cannot show (first-run setup, Quick Search off).
    void toggleQuickSearch();
    // Puts Tavro's item among the desktop's status icons while wanted.
    void makeMenuBarItem();
    // Holds the program while the Quick Search controller wants it kept.
    void followQuickSearchHold();
    // Runs before the window's own close handlers, which take a browser
    // window off the registry's list.
    void windowWillClose(GtkWindow*);
    // Whether no other window of the program stays on screen once this one
    // goes: browser windows, Settings and the Guide count alike.
    bool isLastWindow(GtkWindow* closing);
    static gboolean onCloseRequest(GSignalInvocationHint*, guint, const GValue*, gpointer self);

    std::shared_ptr<AppDelegate> delegate_;
    std::unique_ptr<WindowsReport> report_;
    // Tavro's status icon; made with the Quick Search controller.
    std::unique_ptr<QuickSearchMenuBarItem> menuBarItem_;
    bool hasLaunched_ = false;
    LaunchWait launchWait_;
    bool isLoginLaunch_ = false;
    bool isQuitting_ = false;
    // Keeps the program up from its start until the first window is open, and
    // after a launch from login with no window at all.
    bool holdsForLaunch_ = false;
    int holdsWithoutWindow_ = 0;
    bool holdsForQuickSearch_ = false;
    std::vector<unsigned> signalSources_;
    unsigned closeRequestSignal_ = 0;
    unsigned long closeRequestHook_ = 0;
};

} // namespace tavro
