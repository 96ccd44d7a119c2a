// The program as the desktop sees it: one unique GTK application,
// "com.tavro.browser". Only the first instance builds the object graph; a
// later launch hands its addresses to it, or asks it for a window, and
// builds nothing. It restores the windows recorded at the last quit, keeps
// running with no window open, and on Quit (the menu, or SIGTERM, SIGINT,
// SIGHUP) records the open windows and saves every page's state before any
// window goes. In the test-host mode it runs alone (not unique) with
// everything in memory.
#pragma once

#include <gtkmm/application.h>

#include <memory>
#include <string>
#include <vector>

namespace tavro {

class AppDelegate;
class BrowserWindowRoot;
class WindowsReport;

class TavroApplication : public Gtk::Application {
public:
    static constexpr const char* applicationID = "com.tavro.browser";
    // Passed by the login item's autostart entry: a launch from login opens
    // no window.
    static constexpr const char* loginLaunchOption = "launched-at-login";

    static Glib::RefPtr<TavroApplication> create();
    ~TavroApplication() override;

    AppDelegate* delegate() const { return delegate_.get(); }
    // Ends the program the orderly way; what Quit and the signals call.
    void quitProgram();

protected:
    TavroApplication();
    void on_startup() override;
    int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>&) override;
    void on_open(const type_vec_files&, const Glib::ustring& hint) override;
    void on_activate() override;
    void on_shutdown() override;

private:
    void launch(const std::vector<std::string>& addresses, bool fromLogin);
    void reopen();
    void openBrowserWindow();
    // Gives a new window its actions and the report its news.
    void windowOpened(BrowserWindowRoot*);
    void presentLinkTarget();
    bool noWindowCanBecomeMain();
    void installSignalHandlers();

    std::shared_ptr<AppDelegate> delegate_;
    std::unique_ptr<WindowsReport> report_;
    bool hasLaunched_ = false;
    bool isLoginLaunch_ = false;
    bool isQuitting_ = false;
    std::vector<unsigned> signalSources_;
};

} // namespace tavro
