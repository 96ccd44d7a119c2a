// The keyboard commands of a browser window, as actions of its toplevel
// ("win.…"): New Tab (Ctrl+T), Open Location (Ctrl+L), Close (Ctrl+W: the
// command bar, the Library, the tab or the window, whichever is in front),
// Close Window, Reopen Closed Tab, New Folder, Add or Remove Bookmark, Pin,
// the next and previous tab and space, the first nine spaces (Ctrl+1…9),
// Site Settings… (no key), and the page commands Reload (also F5), Stop, Back
// and Forward (also Alt+Left and Alt+Right) on the page in front of the
// window. A page command is enabled only while that page allows it and no
// Library covers it; the key of a disabled command goes on to the page. Every action looks again at
// what it needs when it runs and does nothing on a closed window. The
// actions live as long as the toplevel.
#pragma once

#include "app/PageCommandGate.h"
#include "platform/Connection.h"

#include <functional>
#include <memory>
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
    static constexpr const char* bookmark = "bookmark";
    static constexpr const char* pin = "pin";
    static constexpr const char* nextTab = "next-tab";
    static constexpr const char* previousTab = "previous-tab";
    static constexpr const char* nextSpace = "next-space";
    static constexpr const char* previousSpace = "previous-space";
    // Site Settings…: has no key of its own; the main menu will show it.
    static constexpr const char* siteSettings = "site-settings";
    // Show or hide a section of the Library.
    static constexpr const char* showHistory = "show-history";
    static constexpr const char* showBookmarks = "show-bookmarks";
    static constexpr const char* showDownloads = "show-downloads";
    static constexpr const char* showArchived = "show-archived";
    // "space-1" … "space-9".
    static std::string spaceAction(int number);
    static const char* actionName(PageCommandGate::Command);

    // Gives the toplevel its actions; they go with it.
    static void install(GtkWindow*, std::shared_ptr<WindowState>);
    // The keys of the window actions, once for the application.
    static void setAccelerators(GtkApplication*);

    // Adds the actions to the map (the toplevel's own, or a test's);
    // `closeToplevel` closes the window itself.
    WindowActions(GActionMap*, std::shared_ptr<WindowState>, std::function<void()> closeToplevel);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    // Brings each page command's enabling up to date.
    void refresh();

private:
    void add(GActionMap*, const std::string& name, std::function<void(WindowState&)>);
    void closeFrontmost(WindowState&);

    std::shared_ptr<WindowState> window_;
    std::function<void()> closeToplevel_;
    std::unique_ptr<SelectedPage> front_;
    std::vector<GSimpleAction*> pageActions_; // a reference each: the toplevel lets go of its own first
    Connection libraryConnection_;
};

} // namespace tavro
