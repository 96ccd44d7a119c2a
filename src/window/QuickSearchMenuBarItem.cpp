/*
 * Builds the tray menu from the preferences and the setup state, and routes a chosen entry to the
 * matching collaborator callback. A change of the shortcut, the enabled flag, the icon preference
 * or the pending setup runs one update, which rebuilds the whole menu and then decides whether the
 * item is wanted. Choices come back as entry ids, and the setup state is checked again at that
 * moment. The shortcut beside the search entry is translated from a key code to keysym names on
 * the way.
 */
#include "window/QuickSearchMenuBarItem.h"

#include "platform/ApplicationID.h"
#include "store/AppearancePreferences.h"
#include "store/QuickSearchPreferences.h"

#include <fmt/format.h>
#include <glib.h>

#include <cassert>
#include <utility>

// Xlib's macros clash with other headers' names: last.
#include <X11/Xlib.h>

namespace tavro {

namespace {

// Keys the tray names by what they do (XKB key codes of an evdev keyboard),
// with their X keysym names.
constexpr std::pair<uint32_t, const char*> namedKeys[] = {
    { 36, "Return" }, { 23, "Tab" }, { 65, "space" }, { 22, "BackSpace" }, { 9, "Escape" },
    { 113, "Left" }, { 114, "Right" }, { 116, "Down" }, { 111, "Up" },
    { 67, "F1" }, { 68, "F2" }, { 69, "F3" }, { 70, "F4" }, { 71, "F5" }, { 72, "F6" }, { 73, "F7" },
    { 74, "F8" }, { 75, "F9" }, { 76, "F10" }, { 95, "F11" }, { 96, "F12" }, { 191, "F13" }, { 192, "F14" },
    { 193, "F15" }, { 194, "F16" }, { 195, "F17" }, { 196, "F18" }, { 197, "F19" }, { 198, "F20" },
};

} // namespace

// `collaborators_` is declared before `item_`, so the icon has already been moved into place when
// the item's initializer reads it. Both callbacks capture `this`, which is why the object can be
// neither copied nor assigned.
QuickSearchMenuBarItem::QuickSearchMenuBarItem(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
    , item_({ applicationID, "Tavro", applicationID, collaborators_.icon },
          [this](int32_t entry, uint32_t timestamp) { choose(entry, timestamp); },
          // The card may have come and gone since the menu was last read.
          [this] { update(); })
{
    assert(collaborators_.preferences && collaborators_.appearance);
    auto& preferences = *collaborators_.preferences;
    for (auto* signal : { &preferences.shortcutChanged, &preferences.isEnabledChanged,
             &preferences.showsMenuBarIconChanged, &collaborators_.appearance->isSetupPendingChanged })
        connections_.emplace_back(signal->connect([this] { update(); }));
    connections_.emplace_back(item_.shownChanged.connect([this] { shownChanged.emit(); }));
    // The signals report later changes only, so the first menu and the first wanted state are set
    // here.
    update();
}

QuickSearchMenuBarItem::~QuickSearchMenuBarItem() = default;

bool QuickSearchMenuBarItem::isWanted(bool isTestHost, bool isSetupPending, bool showsMenuBarIcon)
{
    return !isTestHost && !isSetupPending && showsMenuBarIcon;
}

bool QuickSearchMenuBarItem::isWanted() const
{
    return isWanted(collaborators_.isTestHost, collaborators_.appearance->isSetupPending(),
        collaborators_.preferences->showsMenuBarIcon());
}

// Example: Control with key code 65 gives "Control", "space", because the table is consulted
// before the layout. With Shift and a key the layout names "K", the result is "Shift", "k".
std::optional<std::vector<std::string>> QuickSearchMenuBarItem::shortcutKeys(
    const QuickSearchShortcut& shortcut, const QuickSearchShortcut::LayoutCharacter& layout)
{
    std::string key;
    for (auto& [code, name] : namedKeys) {
        if (code == shortcut.keyCode)
            key = name;
    }
    if (key.empty()) {
        // A key that types one character is named by its keysym.
        auto name = QuickSearchShortcut::keyName(shortcut.keyCode, layout);
        // Validation comes first because the GLib calls after it require valid UTF-8. An empty
        // name or one of several characters has no single keysym and gives none.
        if (!g_utf8_validate(name.c_str(), -1, nullptr) || g_utf8_strlen(name.c_str(), -1) != 1)
            return std::nullopt;
        // Lower case names the key itself; a held Shift is listed separately as a modifier.
        gunichar character = g_unichar_tolower(g_utf8_get_char(name.c_str()));
        if (character < 0x100) {
            // Latin-1 keysyms are the characters themselves ("k", "comma").
            const char* symbolName = XKeysymToString(KeySym(character));
            if (!symbolName)
                return std::nullopt;
            key = symbolName;
        } else {
            // Characters from 0x100 up use the keysym form "U" plus at least four hex digits:
            // U+0416 is lowered to U+0436 and becomes "U0436".
            key = "U" + std::string(fmt::format("{:04X}", uint32_t(character)));
        }
    }
    std::vector<std::string> keys;
    if (shortcut.modifiers & QuickSearchShortcut::control)
        keys.emplace_back("Control");
    if (shortcut.modifiers & QuickSearchShortcut::alt)
        keys.emplace_back("Alt");
    if (shortcut.modifiers & QuickSearchShortcut::shift)
        keys.emplace_back("Shift");
    if (shortcut.modifiers & QuickSearchShortcut::super)
        keys.emplace_back("Super");
    keys.push_back(key);
    return keys;
}

std::vector<StatusNotifierItem::MenuItem> QuickSearchMenuBarItem::menu() const
{
    auto& preferences = *collaborators_.preferences;
    StatusNotifierItem::MenuItem search { quickSearch, "Quick Search" };
    search.enabled = !collaborators_.appearance->isSetupPending();
    // While Quick Search is off the entry keeps its default shortcut; a key that cannot be named
    // gives an empty list, so the entry still appears.
    if (preferences.isEnabled())
        search.shortcut = shortcutKeys(preferences.shortcut(), collaborators_.layout).value_or(std::vector<std::string>());
    // Ids 2 and 5 carry no label and are not in `Entry`, so `choose` ignores them.
    return {
        search,
        { 2, "", true, true, {} },
        { newWindow, "New Window" },
        { settings, "Settings…" },
        { 5, "", true, true, {} },
        { quit, "Quit Tavro" },
    };
}

void QuickSearchMenuBarItem::update()
{
    // The menu is set before the item is wanted, so an item that appears already has its current
    // entries.
    item_.setMenu(menu());
    item_.setWanted(isWanted());
}

void QuickSearchMenuBarItem::choose(int32_t entry, uint32_t timestamp)
{
    // Every callback is optional: choosing an entry whose callback is empty does nothing.
    auto call = [](auto& function, auto... arguments) {
        if (function)
            function(arguments...);
    };
    switch (entry) {
    case quickSearch:
        // Disabling the entry only affects what the menu shows; this check also stops a choice
        // that arrives after setup became pending.
        if (collaborators_.appearance->isSetupPending())
            return;
        // Without an `isCardShown` callback the card counts as hidden, so the entry asks to show
        // it.
        if (collaborators_.isCardShown && collaborators_.isCardShown())
            call(collaborators_.hideCard);
        else
            call(collaborators_.showCard, timestamp);
        break;
    case newWindow:
        call(collaborators_.openNewWindow);
        break;
    case settings:
        call(collaborators_.openSettings);
        break;
    case quit:
        call(collaborators_.quit);
        break;
    default:
        break;
    }
}

} // namespace tavro
