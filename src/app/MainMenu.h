// The main menu of a browser window: one menu model whose sections are the
// program's menus (File, View, History, Bookmarks, Spaces, Tab), a section for
// each group of a menu and a submenu for the long list of spaces; each item
// bound to an action of the window or the application and showing that
// action's key from the one table of keys. Titles and presence follow the
// window (what Ctrl+W closes, the sidebar, the Library's section, the pin
// and bookmark of the selected tab, the spaces, a held redirect) and the
// update model's phase; enabling is the actions' own.
// It rebuilds only the sections whose items changed, each time the window's
// actions are refreshed. The title strip's button and F10 open it.
#pragma once

#include "platform/Connection.h"
#include "platform/GObjectRef.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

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
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    GMenuModel* model() const;
    // Hands the menu to the title strip's button and F10 to that button.
    void attach(TitleBarArea&, WindowActions&);

    // The sections as they should read now, top to bottom.
    std::vector<Entry> sections() const;
    void refresh();

private:
    std::shared_ptr<WindowState> window_;
    GRef<GMenu> menu_;
    // One fixed menu per section, filled again when its entries change.
    std::vector<GRef<GMenu>> sectionMenus_;
    std::vector<Entry> shown_;
    Connection actionsConnection_;
    Connection updatesConnection_;
};

} // namespace tavro
