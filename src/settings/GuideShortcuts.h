// The guide's table of keyboard shortcuts: five titled groups of rows, each
// an action in words and its keys. The keys are read from the program's own
// key table, every key of a row's action, so the guide never names a key
// that does nothing and names every key the program answers to; a row whose
// action has no key there is left out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct GuideShortcut {
    std::string action;
    std::string keysText;
    bool operator==(const GuideShortcut&) const = default;
};

struct GuideShortcutGroup {
    std::string title;
    std::vector<GuideShortcut> shortcuts;
    bool operator==(const GuideShortcutGroup&) const = default;

    // Every key of an action ("win.new-tab", or a key table's name for a key
    // without an action) in GTK's syntax ("<Control>t"), the one a menu
    // shows first; empty for an action without one.
    using KeyLookup = std::function<std::vector<std::string>(const std::string& action)>;
    // The table; the Quick Search row shows `quickSearchKeys` and is left
    // out while no shortcut is registered.
    static std::vector<GuideShortcutGroup> all(const KeyLookup&, const std::optional<std::string>& quickSearchKeys);
    // The actions whose keys the table shows, the numbered spaces included.
    static std::vector<std::string> actionsShown();
    // "<Control><Shift>t" as a person reads it ("Shift+Ctrl+T").
    static std::string keysText(const std::string& accelerator);
    // Several keys of one action, the first the menu's: "Ctrl+R or F5".
    static std::string keysText(const std::vector<std::string>& accelerators);
};

} // namespace tavro
