// The window's keyboard commands, run as the keys run them: through the
// window's action map.
#include "../window/WindowFixture.h"

#include "app/WindowActions.h"
#include "engine/PageSession.h"
#include "engine/PageSessionTesting.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Runs window commands by activating named actions in a plain action group, with no toplevel or
// key events, and checks the effect on the window state and the store. The group stands in for the
// toplevel's action map, and a counting callback for closing the toplevel. The actions must be
// destroyed before the group is released. The accelerator test stands apart and needs only an
// application object.
class WindowActionsTest : public WindowFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();
    GSimpleActionGroup* group = g_simple_action_group_new();
    int toplevelCloses = 0;
    // Declared after the group and the counter because its initialiser uses both; held by pointer
    // so that TearDown can end it early.
    std::unique_ptr<WindowActions> actions
        = std::make_unique<WindowActions>(G_ACTION_MAP(group), window, [this] { ++toplevelCloses; });

    void TearDown() override
    {
        actions.reset();
        g_object_unref(group);
    }

    // Takes a string so that both the fixed action names and those built by spaceAction() can be
    // passed.
    void press(const std::string& action)
    {
        g_action_group_activate_action(G_ACTION_GROUP(group), action.c_str(), nullptr);
    }
};

} // namespace

TEST_F(WindowActionsTest, CtrlWClosesWhatIsInFrontAndCtrlShiftTBringsTheTabBack)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    window->select(tabs[1]);
    window->openCommandBar(CommandBarMode::newTab);
    // Each press takes away one layer, front to back: the first closes the bar and leaves the tab,
    // the second closes the tab.
    press(WindowActions::close);
    EXPECT_FALSE(window->commandBar.get()) << "the command bar goes first";
    EXPECT_TRUE(store->hasEntry(*tabs[1]));

    press(WindowActions::close);
    EXPECT_FALSE(store->hasEntry(*tabs[1])) << "then the selected tab";
    EXPECT_EQ(store->recentlyClosed().size(), 1u);
    // Closing a tab must not reach the toplevel's callback; here only the closeWindow command
    // does.
    EXPECT_EQ(toplevelCloses, 0);

    press(WindowActions::reopenClosedTab);
    ASSERT_TRUE(window->selectedEntry());
    // Found by address, since the entry closed above has left the store.
    EXPECT_EQ(store->tab(*window->selectedEntry())->url(), url("https://b.example/"));
    EXPECT_TRUE(store->recentlyClosed().empty());

    press(WindowActions::closeWindow);
    EXPECT_EQ(toplevelCloses, 1);
}

TEST_F(WindowActionsTest, TabAndSpaceKeysStepSelectPinAndFile)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto second = addSpace("Second");
    window->select(tabs[0]);

    press(WindowActions::nextTab);
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(tabs[1]->id()));
    press(WindowActions::previousTab);
    EXPECT_EQ(window->selectedEntryID.get(), std::optional(tabs[0]->id()));

    press(WindowActions::bookmark);
    // bookmarkCommand() tells what the command would do next, so "remove" means the tab is now
    // bookmarked.
    EXPECT_EQ(window->bookmarkCommand(*tabs[0]), BookmarkCommand::remove);
    press(WindowActions::pin);
    EXPECT_TRUE(tabs[0]->isPinned());

    auto folders = store->folders(space).size();
    press(WindowActions::newFolder);
    EXPECT_EQ(store->folders(space).size(), folders + 1);

    // Space numbers count from one: 2 picks the space added above, while the window was still on
    // the first.
    press(WindowActions::spaceAction(2));
    EXPECT_EQ(window->currentSpaceID.get(), second->id());
    press(WindowActions::spaceAction(5));
    EXPECT_EQ(window->currentSpaceID.get(), second->id()) << "no fifth space: nothing changes";
    // From the last space the step wraps round to the first.
    press(WindowActions::nextSpace);
    EXPECT_EQ(window->currentSpaceID.get(), space);
}

TEST_F(WindowActionsTest, SiteSettingsOpensAndClosesTheSelectedPagesSiteMenu)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto session = pages->session(*tabs[0]);
    window->select(tabs[0]);
    press(WindowActions::siteSettings);
    EXPECT_FALSE(window->siteMenu.get()) << "the page has committed nothing yet";

    // The menu depends on the committed page, not on the tab's address, which was there from the
    // start. The menu's state is that page's address, and a second press clears it.
    PageSessionTesting::set(session->committedPage, url("https://a.example/"));
    press(WindowActions::siteSettings);
    EXPECT_EQ(window->siteMenu.get(), url("https://a.example/"));
    press(WindowActions::siteSettings);
    EXPECT_FALSE(window->siteMenu.get());
}

TEST_F(WindowActionsTest, ClosedWindowsIgnoreTheirKeys)
{
    auto tabs = looseTabs(space, { "a.example" });
    window->select(tabs[0]);
    // The actions outlive the window's closing here, so a key that arrives late must change
    // neither the store nor the window.
    registry->windowClosed(*window);
    ASSERT_TRUE(window->isClosed());
    press(WindowActions::close);
    press(WindowActions::newTab);
    EXPECT_TRUE(store->hasEntry(*tabs[0]));
    EXPECT_FALSE(window->commandBar.get());
}

// The lists are compared in order, because the first key is the one shown in the menu; swapping
// the two would fail even though both keys still worked.
TEST(WindowActionKeys, TheLinuxKeysForBackForwardAndReloadAreSecondKeysOfTheSameCommands)
{
    GtkApplication* application = gtk_application_new("com.tavro.tests.window-keys", G_APPLICATION_NON_UNIQUE);
    WindowActions::setAccelerators(application);
    struct Row {
        const char* action;
        std::vector<std::string> keys; // the first is the one the menu shows
    } rows[] = {
        { "win.back", { "<Control>bracketleft", "<Alt>Left" } },
        { "win.forward", { "<Control>bracketright", "<Alt>Right" } },
        { "win.reload", { "<Control>r", "F5" } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        char** keys = gtk_application_get_accels_for_action(application, row.action);
        std::vector<std::string> got;
        for (char** key = keys; key && *key; ++key)
            got.emplace_back(*key);
        // Frees the array and its strings, which is why they were copied first.
        g_strfreev(keys);
        EXPECT_EQ(got, row.keys);
    }
    g_object_unref(application);
}

TEST_F(WindowActionsTest, ALibrarySectionsCommandShowsItOrHidesIt)
{
    press(WindowActions::showHistory);
    EXPECT_EQ(window->library.get(), LibrarySection::history);
    press(WindowActions::showBookmarks);
    EXPECT_EQ(window->library.get(), LibrarySection::bookmarks) << "another section switches";
    // Asking for the section already shown closes the Library; asking for a different one, as
    // above, switches without closing it.
    press(WindowActions::showBookmarks);
    EXPECT_FALSE(window->library.get()) << "the shown section's command hides the Library";
    press(WindowActions::showArchived);
    EXPECT_EQ(window->library.get(), LibrarySection::archived);
}
