#include "settings/GuideShortcuts.h"

#include <gtk/gtk.h>

namespace tavro {

namespace {

struct Row {
    const char* action;
    const char* detailedAction;
};

struct Group {
    const char* title;
    std::vector<Row> rows;
};

const std::vector<Group>& table()
{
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
            { "Pin or unpin the tab", "win.pin" },
            { "New folder", "win.new-folder" },
        } },
        { "Pages", {
            { "Reload", "win.reload" },
            { "Stop loading", "win.stop" },
            { "Back", "win.back" },
            { "Forward", "win.forward" },
            { "Add or remove a bookmark", "win.bookmark" },
        } },
        { "Spaces", {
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
            { "Settings", "app.settings" },
            { "This guide", "app.guide" },
        } },
    };
    return groups;
}

} // namespace

std::string GuideShortcutGroup::keysText(const std::string& accelerator)
{
    guint key = 0;
    GdkModifierType modifiers {};
    if (!gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers) || !key)
        return accelerator;
    gchar* label = gtk_accelerator_get_label(key, modifiers);
    std::string text = label ? label : accelerator;
    g_free(label);
    return text;
}

std::vector<GuideShortcutGroup> GuideShortcutGroup::all(const KeyLookup& keyOf, const std::optional<std::string>& quickSearchKeys)
{
    std::vector<GuideShortcutGroup> groups;
    for (auto& group : table()) {
        GuideShortcutGroup made { group.title, {} };
        auto add = [&](const char* action, const char* detailed) {
            if (auto key = keyOf ? keyOf(detailed) : std::nullopt)
                made.shortcuts.push_back({ action, keysText(*key) });
        };
        std::string_view title = group.title;
        if (title == "Spaces") {
            // The numbered spaces, as one row from the first to the last key.
            auto first = keyOf ? keyOf("win.space-1") : std::nullopt;
            auto last = keyOf ? keyOf("win.space-9") : std::nullopt;
            if (first && last)
                made.shortcuts.push_back({ "Go to space 1 to 9", keysText(*first) + " \u2026 " + keysText(*last) });
        }
        if (title == "Search and help" && quickSearchKeys && !quickSearchKeys->empty())
            made.shortcuts.push_back({ "Quick Search, from any app (change it in Settings \u203a General)", *quickSearchKeys });
        for (auto& row : group.rows)
            add(row.action, row.detailedAction);
        if (!made.shortcuts.empty())
            groups.push_back(std::move(made));
    }
    return groups;
}

} // namespace tavro
