// An item among the desktop's status icons (the system tray), as the
// StatusNotifierItem protocol has it over the session bus: an
// "org.kde.StatusNotifierItem" object with its icon and title, and a
// "com.canonical.dbusmenu" object with its menu. The item is shown only
// where a tray host runs: it is registered with the
// "org.kde.StatusNotifierWatcher" when one is on the bus, again each time
// one appears, and counts as shown once a watcher took it. Desktops without
// a watcher show nothing and nothing fails.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro {

class StatusNotifierItem {
public:
    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";

    // A picture of the icon: its pixels as ARGB with straight alpha, each
    // component a byte, in that order (the protocol's network byte order).
    struct Pixmap {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> argb;
        bool operator==(const Pixmap&) const = default;
    };

    struct Appearance {
        std::string id; // the program's identifier, "Id"
        std::string title; // what hosts show as its name and tooltip
        std::string iconName; // an icon of the desktop's icon theme
        // Pictures of the icon in several sizes, for hosts that do not find
        // the name in their theme (a copy run from its build folder).
        std::vector<Pixmap> pixmaps;
    };

    // One entry of the menu. Ids are positive and unique; 0 is the root.
    struct MenuItem {
        int32_t id = 0;
        std::string label;
        bool enabled = true;
        bool separator = false;
        // The key it is known by: modifier names ("Control", "Alt",
        // "Shift", "Super") then the key's X keysym name; empty: none.
        std::vector<std::string> shortcut;
        bool operator==(const MenuItem&) const = default;
    };

    // A menu item chosen, with the X server time of the click (0 when the
    // host gives none).
    using ClickHandler = std::function<void(int32_t id, uint32_t timestamp)>;
    // The host is about to open the menu: the owner can bring it up to date.
    using AboutToShowHandler = std::function<void()>;

    StatusNotifierItem(Appearance, ClickHandler, AboutToShowHandler = {});
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Whether the owner wants the item on the desktop. Wanted, it goes on
    // the bus and to any watcher; unwanted, it leaves the bus (the watcher
    // drops it when its name goes).
    void setWanted(bool);
    bool isWanted() const { return wanted_; }

    // A watcher took the item.
    bool isShown() const { return shown_; }
    sigc::signal<void()> shownChanged;

    // Replaces the menu; hosts are told when it changed.
    void setMenu(std::vector<MenuItem>);
    const std::vector<MenuItem>& menu() const { return menu_; }

    // The name the item has on the bus while wanted; empty otherwise.
    const std::string& busName() const { return busName_; }

private:
    struct Bus;
    void connect();
    void disconnect();
    void registerWithWatcher();
    void setShown(bool);

    Appearance appearance_;
    ClickHandler onClick_;
    AboutToShowHandler onAboutToShow_;
    std::vector<MenuItem> menu_;
    uint32_t revision_ = 1;
    bool wanted_ = false;
    bool shown_ = false;
    std::string busName_;
    std::unique_ptr<Bus> bus_;
};

} // namespace tavro
