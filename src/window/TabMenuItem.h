// One item of a tab's context menu as the window describes it: a button that
// runs an action, a submenu of further items, or a divider. The sidebar draws
// the list as it stands and tells items apart by position, never by title.
#pragma once

#include "window/TabMenuAction.h"

#include <string>
#include <vector>

namespace tavro {

struct TabMenuItem {
    enum class Kind { button, submenu, divider };

    static TabMenuItem button(std::string title, std::string symbol, TabMenuAction action, bool isEnabled)
    {
        return { Kind::button, std::move(title), std::move(symbol), action, {}, isEnabled };
    }
    static TabMenuItem submenu(std::string title, std::string symbol, std::vector<TabMenuItem> items, bool isEnabled)
    {
        return { Kind::submenu, std::move(title), std::move(symbol), {}, std::move(items), isEnabled };
    }
    static TabMenuItem divider() { return { Kind::divider, {}, {}, {}, {}, false }; }

    Kind kind = Kind::divider;
    std::string title;
    std::string symbol; // a symbol name of the icon catalogue
    TabMenuAction action; // buttons only
    std::vector<TabMenuItem> items; // submenus only
    bool isEnabled = false;

    bool operator==(const TabMenuItem&) const = default;
};

} // namespace tavro
