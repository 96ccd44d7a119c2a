// The main menu of a browser window: one menu model holding a submenu for each
// of the program's menus (File, View, History, Bookmarks, Spaces, Tab), each
// group of a menu a section in it, then the help and application items; each
// item bound to an action of the window or the application and showing that
// action's key from the one table of keys. Titles and presence follow the
// window (what Ctrl+W closes, the sidebar, the Library's section, the pin
// and bookmark of the selected tab, the spaces, a held redirect) and the
// update model's phase; enabling is the actions' own.
// It refills only the lists of items that changed, each time the window's
// actions are refreshed. The title strip's button and F10 open it.
#pragma once

#include "platform/Connection.h"
#include "platform/GObjectRef.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Popover;
class Widget;
}

namespace tavro {

class TitleBarArea;
class WindowActions;
class WindowState;

class MainMenu {
public:
    // One row of the menu as built: an item, a section of items or a submenu.
    struct Entry {
        enum class Kind { item, section, submenu };
        Kind kind = Kind::item;
        std::string label;
        std::string action; // detailed: "win.…" or "app.…"
        std::vector<Entry> children;
        bool operator==(const Entry&) const;
    };

    MainMenu(std::shared_ptr<WindowState>, WindowActions&);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    GMenuModel* model() const;
    // Hands the menu to the title strip's button and F10 to that button.
    void attach(TitleBarArea&, WindowActions&);

    // The sections as they should read now, top to bottom.
    std::vector<Entry> sections() const;
    void refresh();

private:
    // A section or submenu as built, with the menu that holds its entries;
    // a list of items keeps the items it shows.
    struct Node {
        GRef<GMenu> menu;
        Entry::Kind kind = Entry::Kind::section;
        std::string label;
        std::vector<Entry> items;
        std::vector<Node> children;
    };
    void sync(GMenu*, std::vector<Node>&, const std::vector<Entry>&);
    void menuShown(Gtk::Widget& popover);

    std::shared_ptr<WindowState> window_;
    GRef<GMenu> menu_;
    std::vector<Node> nodes_;
    Connection actionsConnection_;
    Connection updatesConnection_;
    // What had the keyboard focus when the menu opened (a weak reference).
    GWeakRef focusBefore_;
    Connection madeConnection_;
    Connection shownConnection_;
    Connection focusConnection_;
};

} // namespace tavro
