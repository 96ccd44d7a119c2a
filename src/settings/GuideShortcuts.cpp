/*
 * Turns a fixed table of actions in words into the shortcut groups the guide displays, asking the
 * caller's lookup for the keys behind each action name. Two rows carry no action name and are told
 * apart by their wording: one stands for nine numbered actions, the other takes its keys straight
 * from the caller. actionsShown() walks the same table without a lookup, so a new kind of row
 * without a name has to be handled in both walks.
 */
#include "settings/GuideShortcuts.h"

#include <gtk/gtk.h>

namespace tavro {

namespace {

// A null `keyAction` marks a row whose keys are worked out from its wording in `action`. The
// pointers are stored as given, so they have to outlive the table, as string literals do.
struct Row {
    const char* action;
    const char* keyAction;
};

struct Group {
    const char* title;
    std::vector<Row> rows;
};

// Where the numbered spaces' row and the Quick Search row go: they are
// made from more than one key, or from none of the table's.
constexpr const char* numberedSpacesRow = "Go to space 1 to 9";
constexpr const char* quickSearchRow = "Quick Search, from any app (change it in Settings \u203a General)";

const std::vector<Group>& table()
{
    // Built on the first call and kept until the program ends; groups and rows appear in the guide
    // in this order.
    static const std::vector<Group> groups {
        { "Tabs and windows", {
            { "New tab, in the command bar", "win.new-tab" },
            { "Change the address of the page", "win.open-location" },
            { "New window", "app.new-window" },
            { "Close the command bar, the Library, a pop-up or the tab", "win.close" },
            { "Close the window", "win.close-window" },
            { "Reopen the last closed tab", "win.reopen-closed-tab" },
            { "Next tab", "win.next-tab" },
            { "Previous tab", "win.previous-tab" },
            { "Next tab, without the menu", "keys.tab-step-forward" },
            { "Previous tab, without the menu", "keys.tab-step-backward" },
            { "Pin or unpin the tab", "win.pin" },
            { "New folder", "win.new-folder" },
            { "Quit Tavro", "app.quit" },
        } },
        { "Pages", {
            { "Reload", "win.reload" },
            { "Stop loading", "win.stop" },
            { "Back", "win.back" },
            { "Forward", "win.forward" },
            { "Add or remove a bookmark", "win.bookmark" },
        } },
        { "Spaces", {
            { numberedSpacesRow, nullptr },
            { "Next space", "win.next-space" },
            { "Previous space", "win.previous-space" },
        } },
        { "Sidebar and Library", {
            { "Hide or show the sidebar", "win.toggle-sidebar" },
            { "History", "win.show-history" },
            { "Bookmarks", "win.show-bookmarks" },
            { "Downloads", "win.show-downloads" },
        } },
        { "Search and help", {
            { quickSearchRow, nullptr },
            { "Deep Search, in the Quick Search bar", "keys.deep-search" },
            { "Settings", "app.settings" },
            { "This guide", "app.guide" },
            { "The main menu", "win.main-menu" },
        } },
    };
    return groups;
}

std::string spaceAction(int number)
{
    return "win.space-" + std::to_string(number);
}

} // namespace

std::string GuideShortcutGroup::keysText(const std::string& accelerator)
{
    guint key = 0;
    GdkModifierType modifiers {};
    // A text that GTK can't parse, or that names no key, is handed back as written.
    if (!gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers) || !key)
        return accelerator;
    // GTK hands over ownership of the label, so it is copied into a string before g_free().
    gchar* label = gtk_accelerator_get_label(key, modifiers);
    std::string text = label ? label : accelerator;
    g_free(label);
    return text;
}

// No accelerators give an empty text, which all() takes as the sign to leave the row out.
std::string GuideShortcutGroup::keysText(const std::vector<std::string>& accelerators)
{
    std::string text;
    for (auto& accelerator : accelerators)
        text += (text.empty() ? "" : " or ") + keysText(accelerator);
    return text;
}

std::vector<std::string> GuideShortcutGroup::actionsShown()
{
    std::vector<std::string> actions;
    for (auto& group : table()) {
        for (auto& row : group.rows) {
            // The numbered row adds nine names, "win.space-1" to "win.space-9"; the Quick Search
            // row has no action in the table and adds nothing.
            if (row.keyAction)
                actions.emplace_back(row.keyAction);
            else if (std::string_view(row.action) == numberedSpacesRow)
                for (int number = 1; number <= 9; ++number)
                    actions.push_back(spaceAction(number));
        }
    }
    return actions;
}

std::vector<GuideShortcutGroup> GuideShortcutGroup::all(const KeyLookup& keysOf, const std::optional<std::string>& quickSearchKeys)
{
    // An unset lookup answers every action with no keys, which leaves at most the Quick Search
    // row.
    auto lookup = [&](const std::string& action) { return keysOf ? keysOf(action) : std::vector<std::string> {}; };
    std::vector<GuideShortcutGroup> groups;
    for (auto& group : table()) {
        GuideShortcutGroup made { group.title, {} };
        for (auto& row : group.rows) {
            std::string_view action = row.action;
            std::string keys;
            if (row.keyAction) {
                keys = keysText(lookup(row.keyAction));
            } else if (action == numberedSpacesRow) {
                // One row from the first numbered key to the last.
                auto first = lookup(spaceAction(1));
                auto last = lookup(spaceAction(9));
                // Both ends must have a key or the row is dropped. Each gives only its first one,
                // so "<Control>1" and "<Control>9" read "Ctrl+1 … Ctrl+9".
                if (!first.empty() && !last.empty())
                    keys = keysText(first.front()) + " \u2026 " + keysText(last.front());
            } else if (action == quickSearchRow && quickSearchKeys) {
                keys = *quickSearchKeys;
            }
            if (!keys.empty())
                made.shortcuts.push_back({ row.action, keys });
        }
        // A group whose rows all lack keys is dropped with its title.
        if (!made.shortcuts.empty())
            groups.push_back(std::move(made));
    }
    return groups;
}

} // namespace tavro
