// The program's answers to the desktop's application events: it owns the one
// object graph, tells a launch from the login items, starts the long-running
// services once launching has finished, settles the first window on the next
// turn of the main loop, routes addresses other programs hand over, answers a
// reopen, ends the program with its last window and lets the registry wind
// down at quit. It draws nothing: the GTK application forwards its signals
// here, and tests drive it directly.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "store/SearchEngine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class Browser;
class WindowRegistry;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    struct Platform {
        // Whether the desktop started this process from the person's login
        // items (the autostart entry passes a flag that says so).
        std::function<bool()> isLoginLaunch;
        // True when no window of the application can become the main window,
        // also when there is no window at all.
        std::function<bool()> noWindowCanBecomeMain;
        std::function<void()> activateApplication;
        // Runs an action on a later turn of the main loop.
        ScheduleFunction nextTurn;
        std::function<bool()> isTestHost;
    };

    static std::shared_ptr<AppDelegate> make(std::unique_ptr<Browser>, Platform);
    ~AppDelegate();

    Browser& browser() const { return *browser_; }
    bool launchedAtLogin() const { return launchedAtLogin_; }
    bool hasTerminated() const { return hasTerminated_; }

    // The launch steps, once the object graph exists and the windows the
    // desktop restores are open.
    void didFinishLaunching();
    // Addresses from outside: handed on only when at least one of them is a
    // web address with a host, and then all of them, unfiltered. False when
    // none was handed on.
    bool openURLs(const std::vector<std::string>& addresses);
    // What an argument of the command line asks to open. A person who types
    // `tavro example.com` typed it as into the command bar, so it is read by
    // the same rules; none for what must not be opened. A file that exists
    // (a relative path counts from `folder`, the launch's working folder;
    // none skips that test) is never read as typed text: "notes.txt" must
    // not become a web address that sends a file's name out.
    static std::optional<Url> commandLineAddress(std::string_view argument,
        const std::optional<std::filesystem::path>& folder, SearchEngine);
    // Whether the launch opens a fresh window when none was restored.
    bool shouldOpenUntitledFile() const;
    // An invisible program holding its pages is of no use to anyone: closing
    // its last window of any kind (browser, Settings, Guide) ends it, saving
    // first as Quit does, unless Quick Search still wants it running. A
    // browser window closed while Settings or the Guide stays leaves the
    // program running with that window.
    bool shouldTerminateAfterLastWindowClosed() const { return true; }
    // A second launch without addresses: true leaves it to the ordinary
    // reopen (presenting a window); false when the registry took care of it.
    bool shouldHandleReopen();
    // Records the windows and saves every page's state; runs once per run.
    void willTerminate();

private:
    AppDelegate(std::unique_ptr<Browser>, Platform);
    static void settleFirstWindow(WindowRegistry&, bool noWindowCanBecomeMain);

    std::unique_ptr<Browser> browser_;
    Platform platform_;
    bool launchedAtLogin_ = false;
    bool hasTerminated_ = false;
};

} // namespace tavro
