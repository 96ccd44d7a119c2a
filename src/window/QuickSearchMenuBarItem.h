// Tavro's item among the desktop's status icons: its menu opens or closes
// the Quick Search card (with the Quick Search shortcut beside it while
// Quick Search is on), opens a new browser window, opens the settings and
// quits. It is on the desktop only while the person wants it ("Show Tavro in
// the system tray"), never in the test-host mode and not while the
// first-run setup is pending; and then only where a tray host runs.
#pragma once

#include "platform/Connection.h"
#include "platform/StatusNotifierItem.h"
#include "store/QuickSearchShortcut.h"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class AppearancePreferences;
class QuickSearchPreferences;

class QuickSearchMenuBarItem {
public:
    // The menu's entries, by their ids on the bus.
    enum Entry : int32_t { quickSearch = 1, newWindow = 3, settings = 4, quit = 6 };

    struct Collaborators {
        // Both must not be null.
        std::shared_ptr<QuickSearchPreferences> preferences;
        std::shared_ptr<AppearancePreferences> appearance;
        bool isTestHost = false;
        // The card: whether it is up, show it (with the X server time of
        // the click, 0 when none is known), hide it.
        std::function<bool()> isCardShown;
        std::function<void(uint32_t timestamp)> showCard;
        std::function<void()> hideCard;
        // A new browser window, brought to the front with the program.
        std::function<void()> openNewWindow;
        std::function<void()> openSettings;
        std::function<void()> quit;
        // Names keys in the person's keyboard layout; none: the US key caps.
        QuickSearchShortcut::LayoutCharacter layout;
        // Pictures of the product mark for the tray; none: hosts find the
        // icon by its name in their theme.
        std::vector<StatusNotifierItem::Pixmap> icon;
    };

    explicit QuickSearchMenuBarItem(Collaborators);
    ~QuickSearchMenuBarItem();
    QuickSearchMenuBarItem(const QuickSearchMenuBarItem&) = delete;
    QuickSearchMenuBarItem& operator=(const QuickSearchMenuBarItem&) = delete;

    // Whether the item belongs on the desktop.
    static bool isWanted(bool isTestHost, bool isSetupPending, bool showsMenuBarIcon);
    bool isWanted() const;
    // A tray host took the item. The program stays running for the card
    // while it is shown.
    bool isShown() const { return item_.isShown(); }
    sigc::signal<void()> shownChanged;

    // The entries as the tray shows them now.
    std::vector<StatusNotifierItem::MenuItem> menu() const;
    // The shortcut as the tray writes it: modifier names, then the key's X
    // keysym name. None for a key whose name is not one character and that
    // has no name of its own.
    static std::optional<std::vector<std::string>> shortcutKeys(
        const QuickSearchShortcut&, const QuickSearchShortcut::LayoutCharacter& = {});

    // An entry chosen in the tray.
    void choose(int32_t entry, uint32_t timestamp);

    const StatusNotifierItem& item() const { return item_; }

private:
    void update();

    Collaborators collaborators_;
    StatusNotifierItem item_;
    std::vector<Connection> connections_;
};

} // namespace tavro
