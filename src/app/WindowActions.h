// The commands of a browser window, as actions of its toplevel ("win.…"),
// and the one table of the program's keys. The actions: New Tab (Ctrl+T),
// Open Location (Ctrl+L), Close (Ctrl+W: the command bar, the Library, the
// pop-up, the tab or the window, whichever is in front), Close Window, Move
// Pop-up to New Tab, Reopen Closed Tab, New Space…, New Folder, Edit Space…,
// Delete Space…, Show or Hide each section of the Library, Add or
// Remove Bookmark, Pin, Hide or Show Sidebar, the next and previous tab and
// space, the first nine spaces (Ctrl+1…9, each on while it is the current
// space), Site Settings…, the page commands Reload (also F5), Stop, Back and
// Forward (also Alt+Left and Alt+Right) on the page in front of the window,
// the two answers to a held redirect, and the main menu (F10). The table
// also names the keys that others carry out themselves: the browser
// window's key monitor (Ctrl+S, and Ctrl+Alt+Down and Up to step through
// the tabs) and the Quick Search field (Ctrl+Return for Deep Search).
// Each action is enabled by the rule of its menu item, read again whenever
// the window, its store or its front page changes; the key of a disabled
// command goes on to the page. Every action looks again at what it needs
// when it runs and does nothing on a closed window. The actions live as long
// as the toplevel.
#pragma once

#include "app/PageCommandGate.h"
#include "platform/Connection.h"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GActionMap GActionMap;
typedef struct _GSimpleAction GSimpleAction;

namespace tavro {

class SelectedPage;
class WindowState;

class WindowActions {
public:
    static constexpr const char* newTab = "new-tab";
    static constexpr const char* openLocation = "open-location";
    static constexpr const char* close = "close";
    static constexpr const char* closeWindow = "close-window";
    static constexpr const char* reopenClosedTab = "reopen-closed-tab";
    static constexpr const char* newFolder = "new-folder";
    static constexpr const char* newSpace = "new-space";
    static constexpr const char* editSpace = "edit-space";
    static constexpr const char* bookmark = "bookmark";
    static constexpr const char* pin = "pin";
    static constexpr const char* nextTab = "next-tab";
    static constexpr const char* previousTab = "previous-tab";
    static constexpr const char* nextSpace = "next-space";
    static constexpr const char* previousSpace = "previous-space";
    static constexpr const char* siteSettings = "site-settings";
    static constexpr const char* toggleSidebar = "toggle-sidebar";
    static constexpr const char* deleteSpace = "delete-space";
    static constexpr const char* movePopupToNewTab = "move-popup-to-new-tab";
    static constexpr const char* stayOnPage = "stay-on-page";
    static constexpr const char* followRedirect = "follow-redirect";
    static constexpr const char* mainMenu = "main-menu";
    // The application's own actions, which work without a window.
    static constexpr const char* newWindow = "app.new-window";
    static constexpr const char* quit = "app.quit";
    // The application's update item; no key.
    static constexpr const char* checkForUpdates = "app.check-for-updates";
    // Opens the settings window, or brings it forward.
    static constexpr const char* settings = "app.settings";
    // The settings window's Privacy pane with its clearing confirmation.
    static constexpr const char* clearHistory = "app.clear-history";
    // The product's support page in a browser window.
    static constexpr const char* supportPage = "app.support-page";
    // Opens the guide window, or brings it forward.
    static constexpr const char* guide = "app.guide";
    // Keys without an action: the browser window's key monitor steps through
    // the tabs with them, and the Quick Search field asks for Deep Search.
    static constexpr const char* tabStepForward = "keys.tab-step-forward";
    static constexpr const char* tabStepBackward = "keys.tab-step-backward";
    static constexpr const char* deepSearch = "keys.deep-search";
    // Show or hide a section of the Library.
    static constexpr const char* showHistory = "show-history";
    static constexpr const char* showBookmarks = "show-bookmarks";
    static constexpr const char* showDownloads = "show-downloads";
    static constexpr const char* showArchived = "show-archived";
    // "space-1" … "space-9": stateful, on while that space is the current one.
    static std::string spaceAction(int number);
    static const char* actionName(PageCommandGate::Command);
    // "win.<name>" for a window action.
    static std::string detailed(const std::string& name);

    // Gives the toplevel its actions and its browser window the main menu;
    // they go with the toplevel.
    static void install(GtkWindow*, std::shared_ptr<WindowState>);
    // The keys of the window and application actions, once for the
    // application.
    static void setAccelerators(GtkApplication*);
    // The key a menu shows for an action ("win.new-tab", "app.quit"), in
    // GTK's syntax; none for an action without a key.
    static std::optional<std::string> shownAccelerator(const std::string& detailedAction);
    // Every key of an action (or of a key without one, above), the one the
    // menu shows first; empty for none.
    static std::vector<std::string> acceleratorsOf(const std::string& action);
    // Every action and key name the table gives keys to, each once, in the
    // table's order.
    static std::vector<std::string> actionsWithKeys();

    // Adds the actions to the map (the toplevel's own, or a test's);
    // `closeToplevel` closes the window itself.
    WindowActions(GActionMap*, std::shared_ptr<WindowState>, std::function<void()> closeToplevel);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    // Brings each action's enabling and state up to date, then tells
    // `changed`.
    void refresh();
    // Told after each refresh: what the menu shows may have changed.
    sigc::signal<void()> changed;
    // Opens the main menu (F10); none: the key does nothing.
    std::function<void()> onOpenMainMenu;

private:
    void add(GActionMap*, const std::string& name, std::function<void(WindowState&)>, bool stateful = false);
    void setEnabled(const std::string& name, bool);
    void closeFrontmost(WindowState&);
    void watchFrontPage();

    std::shared_ptr<WindowState> window_;
    std::function<void()> closeToplevel_;
    std::unique_ptr<SelectedPage> front_;
    // A reference each: the toplevel lets go of its own first.
    std::vector<std::pair<std::string, GSimpleAction*>> actions_;
    std::vector<Connection> connections_;
    Connection pageNotesConnection_;
};

} // namespace tavro
