// The window's main menu as a model: every command there with its key, in
// the menus' order; titles and presence that follow the window; and the
// enabling of each item's action, step by step through a window's life.
#include "../window/WindowFixture.h"

#include "app/MainMenu.h"
#include "app/WindowActions.h"
#include "engine/PageSession.h"
#include "engine/PageSessionTesting.h"
#include "updates/UpdateModel.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <map>

using namespace tavro;
using namespace tavro::testing;

namespace {

// One item as the menu shows it: "label | action | key".
std::string describe(GMenuModel* model, int index)
{
    // A missing attribute gives an empty string, so an item without a key ends in " | " with
    // nothing after it. The "s" format hands over a copy of the text, which has to be freed here.
    auto text = [&](const char* attribute) {
        char* value = nullptr;
        std::string result;
        if (g_menu_model_get_item_attribute(model, index, attribute, "s", &value)) {
            result = value;
            g_free(value);
        }
        return result;
    };
    return text(G_MENU_ATTRIBUTE_LABEL) + " | " + text(G_MENU_ATTRIBUTE_ACTION) + " | " + text("accel");
}

// The items top to bottom, a section's start marked "--", a submenu's
// items after "Name >".
void flatten(GMenuModel* model, std::vector<std::string>& into)
{
    // Sections and submenus are links to further models, so the function calls itself for each. A
    // section has only its start mark, while a submenu is closed with "<", so the end of its items
    // stays visible in the flat list.
    for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
        // The link comes back as a new reference or as null. Each branch that gets one releases it
        // after its items have been read.
        if (GMenuModel* section = g_menu_model_get_item_link(model, index, G_MENU_LINK_SECTION)) {
            into.push_back("--");
            flatten(section, into);
            g_object_unref(section);
        } else if (GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
            // Stays null when the submenu has no label, which the next lines allow for.
            char* label = nullptr;
            g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            into.push_back(std::string(label ? label : "") + " >");
            g_free(label);
            flatten(submenu, into);
            into.push_back("<");
            g_object_unref(submenu);
        } else {
            into.push_back(describe(model, index));
        }
    }
}

// Compares parsed keys and not their text, because the same key can be spelled in several ways:
// "<Control><Alt>n" and "<Alt><Control>n" are equal.
bool sameKey(const std::string& one, const std::string& other)
{
    guint oneKey = 0, otherKey = 0;
    GdkModifierType oneModifiers {}, otherModifiers {};
    gtk_accelerator_parse(one.c_str(), &oneKey, &oneModifiers);
    gtk_accelerator_parse(other.c_str(), &otherKey, &otherModifiers);
    // A text that cannot be parsed gives key 0, and two such texts must not count as the same key.
    return oneKey != 0 && oneKey == otherKey && oneModifiers == otherModifiers;
}

// The members are built in the order they are declared, and each needs the ones before it: the
// actions take the group and the window, the menu takes the window and the actions. Keep that
// order when adding one.
class MainMenuTest : public WindowFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();
    GSimpleActionGroup* group = g_simple_action_group_new();
    std::unique_ptr<WindowActions> actions = std::make_unique<WindowActions>(G_ACTION_MAP(group), window, [] {});
    std::unique_ptr<MainMenu> menu = std::make_unique<MainMenu>(window, *actions);

    void TearDown() override
    {
        // Taken down in the reverse order of building: the menu holds on to the actions, and the
        // actions work on the group, so the group's reference goes last.
        menu.reset();
        actions.reset();
        g_object_unref(group);
    }

    // Reads the model anew at each call, so the result is the menu as it stands after the latest
    // change to the window.
    std::vector<std::string> items()
    {
        std::vector<std::string> result;
        flatten(menu->model(), result);
        return result;
    }
    bool shows(const std::string& label)
    {
        for (const auto& item : items()) {
            // Matches the whole label from the start of the line. The separator keeps a label from
            // matching a longer one that begins with it, and submenu lines such as "Tab >" have no
            // separator and so never match.
            if (item.rfind(label + " | ", 0) == 0)
                return true;
        }
        return false;
    }
    bool isEnabled(const std::string& action)
    {
        // The group knows the actions by their bare names, such as "pin"; the "win." prefix
        // appears only in the menu's items.
        return g_action_group_get_action_enabled(G_ACTION_GROUP(group), action.c_str());
    }
};

} // namespace

TEST_F(MainMenuTest, EveryCommandIsThereInTheMenusOrderWithItsKey)
{
    auto tabs = looseTabs(space, { "a.example" });
    // The underscore is there on purpose. A single one in a menu label marks the letter to press,
    // so the menu has to double it, and the list below expects "Work__Notes".
    addSpace("Work_Notes");
    // Without a selected entry the Close Tab item would not be there.
    window->select(tabs[0]);
    // Each submenu stands between "Name >" and "<", and an empty last field means that the command
    // has no key. The comparison is exact, so a new command, a moved one or a changed key needs a
    // change here too.
    const std::vector<std::string> expected {
        "--", "File >",
        "--", "New Tab | win.new-tab | <Control>t", "New Window | app.new-window | <Control>n",
        "Open Location… | win.open-location | <Control>l",
        "--", "New Space… | win.new-space | ", "New Folder | win.new-folder | <Control><Alt>n",
        "Edit Space… | win.edit-space | ", "Delete Space… | win.delete-space | ",
        "--", "Close Tab | win.close | <Control>w", "Close Window | win.close-window | <Control><Shift>w",
        "Reopen Closed Tab | win.reopen-closed-tab | <Control><Shift>t", "<",
        "View >",
        "--", "Hide Sidebar | win.toggle-sidebar | <Control>s", "Show Downloads | win.show-downloads | <Control><Alt>l",
        "Show Archived Tabs | win.show-archived | ", "Site Settings… | win.site-settings | ",
        "--", "Reload | win.reload | <Control>r", "Stop | win.stop | <Control>period", "<",
        "History >",
        "--", "Back | win.back | <Control>bracketleft", "Forward | win.forward | <Control>bracketright",
        "--", "Show History | win.show-history | <Control>y",
        "--", "Clear History… | app.clear-history | ", "<",
        "Bookmarks >",
        "--", "Add Bookmark | win.bookmark | <Control><Shift>d", "Show Bookmarks | win.show-bookmarks | <Control><Alt>b",
        "<",
        "Spaces >",
        "--", "Personal | win.space-1 | <Control>1", "Work__Notes | win.space-2 | <Control>2",
        "--", "Next Space | win.next-space | <Control><Alt>Right",
        "Previous Space | win.previous-space | <Control><Alt>Left", "<",
        "Tab >",
        "--", "Next Tab | win.next-tab | <Control>Tab", "Previous Tab | win.previous-tab | <Control><Shift>Tab",
        "Pin Tab | win.pin | <Control>d", "<",
        "--", "Tavro Guide | app.guide | <Control>question", "Tavro Support Page | app.support-page | ",
        "--", "Settings… | app.settings | <Control>comma", "Quit | app.quit | <Control>q",
    };
    EXPECT_EQ(items(), expected);
}

TEST_F(MainMenuTest, TheKeyAMenuItemShowsIsTheKeyThatRunsIt)
{
    // The application is never run; it only holds the table of keys that setAccelerators fills in.
    // Being non-unique, it does not look for another instance.
    GtkApplication* application = gtk_application_new("com.tavro.tests.menu-keys", G_APPLICATION_NON_UNIQUE);
    WindowActions::setAccelerators(application);
    std::vector<std::string> all = items();
    for (const auto& item : all) {
        // The first and the last separator enclose the action. In "New Tab | win.new-tab |
        // <Control>t" they are at 7 and 21, so the action is the 11 characters from 10 and the key
        // starts at 24. Section and submenu marks have no separator and are skipped.
        auto first = item.find(" | "), second = item.rfind(" | ");
        if (first == std::string::npos || first == second)
            continue;
        std::string action = item.substr(first + 3, second - first - 3), key = item.substr(second + 3);
        SCOPED_TRACE(item);
        // A null-terminated list that belongs to the caller. Only its first key is compared with
        // the one shown.
        char** keys = gtk_application_get_accels_for_action(application, action.c_str());
        if (action == WindowActions::detailed(WindowActions::toggleSidebar)) {
            // Ctrl+S is the key monitor's: it works whatever has the focus.
            EXPECT_TRUE(!keys || !*keys);
        } else if (key.empty()) {
            EXPECT_TRUE(!keys || !*keys);
        } else {
            // An ASSERT, because the next line reads the first key and would fail on an empty
            // list.
            ASSERT_TRUE(keys && *keys);
            EXPECT_TRUE(sameKey(key, keys[0])) << keys[0];
        }
        g_strfreev(keys);
    }
    // The key that opens the menu belongs to no item in it, so the loop above does not cover it.
    char** f10 = gtk_application_get_accels_for_action(application, "win.main-menu");
    ASSERT_TRUE(f10 && *f10);
    EXPECT_STREQ(f10[0], "F10");
    g_strfreev(f10);
    g_object_unref(application);
}

TEST_F(MainMenuTest, TitlesAndPresenceFollowTheWindow)
{
    auto tabs = looseTabs(space, { "a.example" });
    // The session is kept at hand so that later rows can set its notes directly, without a page
    // being loaded.
    auto session = pages->session(*tabs[0]);
    window->select(tabs[0]);
    // The rows are steps of one window's life and build on each other, so their order matters. The
    // first Close item names what is in front: the command bar before the Library, the Library
    // before the tab, and the window when nothing is selected.
    struct Row {
        const char* name;
        std::function<void()> change;
        std::vector<const char*> shown;
        std::vector<const char*> absent;
    } rows[] = {
        { "a selected tab", [] {}, { "Close Tab", "Close Window", "Hide Sidebar", "Pin Tab", "Add Bookmark" },
            { "Stay on This Page", "Move Pop-up to New Tab" } },
        { "the Library opens", [&] { window->setLibrary(LibrarySection::history); },
            { "Close Library", "Hide History", "Show Bookmarks", "Show Downloads", "Show Archived Tabs" },
            { "Close Tab", "Show History" } },
        { "on another section", [&] { window->setLibrary(LibrarySection::archived); },
            { "Show History", "Hide Archived Tabs" }, { "Hide History", "Show Archived Tabs" } },
        { "the command bar opens over it", [&] { window->openCommandBar(CommandBarMode::newTab); },
            { "Close Command Bar" }, { "Close Library" } },
        { "both close, the sidebar hides", [&] {
             // Both the command bar and the Library have to be gone before the item says Close Tab
             // again.
             window->dismissCommandBar();
             window->closeLibrary();
             window->toggleSidebar();
         }, { "Close Tab", "Show Sidebar" }, { "Hide Sidebar" } },
        { "pinned and bookmarked", [&] {
             window->togglePin(tabs[0]);
             window->toggleBookmark(*tabs[0]);
         }, { "Unpin Tab", "Remove Bookmark" }, { "Pin Tab", "Add Bookmark" } },
        { "a redirect is held", [&] {
             // Puts a held redirect into the page's notes by hand. The two items for it appear
             // from this alone, and the next row takes them away by refusing the redirect.
             PageSessionTesting::set(session->pageNotes,
                 PageNotes { .heldMove = HeldMove { Uuid::random(), url("https://elsewhere.example/") } });
         }, { "Stay on This Page", "Follow Redirect" }, {} },
        { "the held redirect is refused", [&] { session->stayOnPage(); }, {}, { "Stay on This Page", "Follow Redirect" } },
        { "nothing selected", [&] { window->closeSelectedEntry(true); }, { "Close Window" }, { "Close Tab" } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Nothing is undone between rows, so a row's labels are checked against all the changes
        // made so far.
        row.change();
        for (const char* label : row.shown)
            EXPECT_TRUE(shows(label)) << label;
        for (const char* label : row.absent)
            EXPECT_FALSE(shows(label)) << label;
    }
    // With the window itself in front, Close Window is Ctrl+W's item alone.
    int closeWindows = 0;
    // In the last row nothing is selected, so the Close item itself has become Close Window. The
    // separate item of that name has to be gone, or the count would be 2.
    for (const auto& item : items())
        closeWindows += item.rfind("Close Window | ", 0) == 0;
    EXPECT_EQ(closeWindows, 1);
}

TEST_F(MainMenuTest, EnablingFollowsTheRules)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto session = pages->session(*tabs[0]);
    window->select(tabs[0]);
    // The rows build on each other here too. Each map names only the actions that matter at its
    // step; the others are not checked there.
    struct Row {
        const char* name;
        std::function<void()> change;
        std::map<std::string, bool> enabled;
    } rows[] = {
        { "one space and a fresh tab", [] {},
            { { "new-tab", true }, { "delete-space", false }, { "next-space", false }, { "previous-space", false },
                { "reopen-closed-tab", false }, { "back", false }, { "forward", false }, { "pin", true },
                { "bookmark", true }, { "site-settings", false }, { "stay-on-page", false },
                { "follow-redirect", false }, { "move-popup-to-new-tab", false }, { "toggle-sidebar", true } } },
        { "a second space", [&] { addSpace("Second"); },
            { { "delete-space", true }, { "next-space", true }, { "previous-space", true } } },
        { "the page can go back and has committed", [&] {
             // Set directly because the store is kept asleep and no page loads that could build up
             // a history. Going back needs the first value and the site settings need the second;
             // forward is left unset and stays off.
             PageSessionTesting::set(session->canGoBack, true);
             PageSessionTesting::set(session->committedPage, url("https://a.example/"));
         }, { { "back", true }, { "forward", false }, { "site-settings", true } } },
        { "the Library covers the page", [&] { window->setLibrary(LibrarySection::history); },
            { { "back", false }, { "reload", false }, { "stop", false } } },
        { "a held redirect", [&] {
             // The page could go back all along and was only covered. Closing the Library is
             // enough to enable "back" again, without touching canGoBack.
             window->closeLibrary();
             PageSessionTesting::set(session->pageNotes,
                 PageNotes { .heldMove = HeldMove { Uuid::random(), url("https://elsewhere.example/") } });
         }, { { "back", true }, { "stay-on-page", true }, { "follow-redirect", true } } },
        { "the tab closes", [&] { window->closeSelectedEntry(true); },
            { { "reopen-closed-tab", true }, { "pin", false }, { "bookmark", false }, { "back", false },
                { "stay-on-page", false }, { "site-settings", false } } },
        { "it comes back", [&] { g_action_group_activate_action(G_ACTION_GROUP(group), "reopen-closed-tab", nullptr); },
            { { "reopen-closed-tab", false }, { "pin", true } } },
        { "the second space goes", [&] {
             // The second space is made the current one and then deleted through the action, as
             // the menu would do it. With a single space left, there is nothing to step to, and
             // the last space cannot be deleted.
             auto second = store->spaces()[1];
             window->switchToSpace(second->id(), false);
             g_action_group_activate_action(G_ACTION_GROUP(group), "delete-space", nullptr);
         }, { { "delete-space", false }, { "next-space", false } } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        for (const auto& [action, enabled] : row.enabled)
            EXPECT_EQ(isEnabled(action), enabled) << action;
    }
}

TEST_F(MainMenuTest, TheSpacesMenuListsTheFirstNineWithTheCurrentOneOn)
{
    // Adds nine spaces to the one the window starts with, which makes ten, one more than the menu
    // lists.
    for (int number = 2; number <= 10; ++number)
        addSpace(("Space " + std::to_string(number)).c_str());
    // The list counts from 0 and the actions from 1, so spaces()[2] belongs to action number 3,
    // the one expected to be on below.
    window->switchToSpace(store->spaces()[2]->id(), false);
    int spaceItems = 0;
    for (const auto& item : items())
        spaceItems += item.find("| win.space-") != std::string::npos;
    EXPECT_EQ(spaceItems, 9) << "the tenth space has no item";
    for (int number = 1; number <= 9; ++number) {
        // Null if there is no such action, which the ASSERT catches before the value is read. A
        // state that is returned is a reference to be released.
        GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(group), WindowActions::spaceAction(number).c_str());
        ASSERT_TRUE(state);
        EXPECT_EQ(bool(g_variant_get_boolean(state)), number == 3) << number;
        g_variant_unref(state);
    }
    // Choosing the current space's item keeps it.
    g_action_group_activate_action(G_ACTION_GROUP(group), WindowActions::spaceAction(3).c_str(), nullptr);
    // An item that simply flipped its state would switch the current space off; the window has to
    // stay where it is.
    EXPECT_EQ(window->currentSpaceID.get(), store->spaces()[2]->id());
}

TEST_F(MainMenuTest, TheUpdateItemFollowsTheChannelAndThePhase)
{
    // Builds a whole registry, window and menu for each call, because the update model is handed
    // over when the registry is made and the fixture's own registry already exists.
    auto updatesMenu = [&](UpdateChannel channel, std::function<void(UpdateModel&)> then) {
        auto updates = UpdateModel::make(channel, nullptr, scheduler.scheduleFunction());
        auto updatingRegistry = WindowRegistry::make(store, pages, defaults, false, updates, registryEnvironment());
        auto updatingWindow = updatingRegistry->makeWindow(WindowState::SceneSelection { space, std::nullopt });
        GSimpleActionGroup* updatingGroup = g_simple_action_group_new();
        std::vector<std::string> all;
        {
            // The inner scope ends the menu and the actions before the group's reference is
            // released below, the same order as in TearDown.
            WindowActions updatingActions(G_ACTION_MAP(updatingGroup), updatingWindow, [] {});
            MainMenu updatingMenu(updatingWindow, updatingActions);
            // Runs after the menu has been built, so a change made here has to reach the model
            // that already exists.
            then(*updates);
            flatten(updatingMenu.model(), all);
        }
        g_object_unref(updatingGroup);
        // The last four lines are enough. With an update item they are the section mark, that
        // item, Settings and Quit, so the item is at index 1; without one, index 1 holds something
        // else.
        return std::vector<std::string>(all.end() - 4, all.end());
    };
    EXPECT_EQ(updatesMenu(UpdateChannel::store, [](UpdateModel&) {}).back(), "Quit | app.quit | <Control>q");
    EXPECT_NE(updatesMenu(UpdateChannel::store, [](UpdateModel&) {})[1], "Check for Updates | app.check-for-updates | ");
    EXPECT_EQ(updatesMenu(UpdateChannel::direct, [](UpdateModel&) {}),
        (std::vector<std::string> { "--", "Check for Updates | app.check-for-updates | ",
            "Settings… | app.settings | <Control>comma", "Quit | app.quit | <Control>q" }));
    // The title changes while the menu is there.
    EXPECT_EQ(updatesMenu(UpdateChannel::direct, [](UpdateModel& m) { m.apply(UpdateEvent::staged({ "0.2.0", "2" })); })[1],
        "Update Tavro Now | app.check-for-updates | ");
}
