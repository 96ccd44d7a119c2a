// What the settings tell the person about parts of the desktop itself, in
// the words of a Linux desktop, in one place.
#pragma once

#include <string>
#include <string_view>

namespace tavro {

struct DesktopWords {
    // Shown under "Open Tavro at login" while the desktop waits for the
    // person to allow the program to start at login.
    static constexpr const char* loginItemsApproval = "Allow Tavro in your desktop’s startup applications.";
    // Shown under the Quick Search shortcut: the desktop's own keys can
    // show the card too.
    static constexpr const char* quickSearchCommand = "You can also give the command “tavro --toggle-quick-search” a "
                                                      "key in your desktop’s keyboard settings.";
    // The switch for the Quick Search item among the desktop's status icons.
    static constexpr const char* showInTray = "Show Tavro in the system tray";
    // Shown under the window styles while the desktop asks for solid surfaces.
    static constexpr const char* reduceTransparency =
        "Reduce Transparency is on in the desktop's accessibility settings, so every style is drawn solid.";
    // Shown under the space themes: where else a space's colours are
    // changed. There is no menu bar: the command is in the main menu.
    static constexpr const char* spaceThemesElsewhere =
        "Each space has its own colours. Change them here, or choose Edit Space… in the main menu.";

    // Shown beside the sidebar's side: where the window buttons stay, the
    // corners the desktop's decoration layout ("appmenu:minimize,close")
    // gives them whichever side the sidebar takes; empty when it gives
    // them none.
    static std::string windowButtonsPlace(std::string_view decorationLayout);
};

} // namespace tavro
