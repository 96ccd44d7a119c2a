// The guide's table of keyboard shortcuts: five titled groups of rows, each
// an action in words and its keys. The keys are read from the program's own
// key table, so the guide never names a key that does nothing; a row whose
// command has no key here is left out.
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

    // The key of a detailed action ("win.new-tab"), in GTK's syntax
    // ("<Control>t"); none for an action without one.
    using KeyLookup = std::function<std::optional<std::string>(const std::string& detailedAction)>;
    // The table; the Quick Search row shows `quickSearchKeys` and is left
    // out while no shortcut is registered.
    static std::vector<GuideShortcutGroup> all(const KeyLookup&, const std::optional<std::string>& quickSearchKeys);
    // "<Control><Shift>t" as a person reads it ("Shift+Ctrl+T").
    static std::string keysText(const std::string& accelerator);
};

} // namespace tavro
