// The main menu of a whole browser window under real input through the X
// server (xdotool): F10 opens it and a click on File's New Tab opens the
// command bar for a new tab, as Ctrl+T does; a click on the title strip's
// menu button opens it too, and Reopen Closed Tab brings the closed tab back
// (after which F10 still opens the menu); Show History opens the Library;
// Back is disabled on a fresh tab, and the answers to a held move are there
// only while one is held. The menu and each of its submenus fit a small
// screen and show every item with its key.
#include "MainMenuInputFixture.h"

#include "engine/PageSession.h"
#include "engine/PageSessionTesting.h"
#include "store/SidebarEntry.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class MainMenuInputTest : public MainMenuInputFixture {};

} // namespace

TEST_F(MainMenuInputTest, F10AndTheMenuButtonOpenTheMenuAndItsItemsDoWhatTheirKeysDo)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    openBrowserWindow();
    window->select(tabs[1]);
    settleInput();

    pressWindowKey("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s)) << "F10 opens the menu";
    choose({ "File", "New Tab" });
    EXPECT_TRUE(runMainLoopUntil([&] { return window->commandBar.get() == CommandBarMode::newTab; }, 60s));
    EXPECT_TRUE(runMainLoopUntil([&] { return !popover().get_visible(); }, 60s)) << "choosing closes the menu";
    window->dismissCommandBar();

    window->closeSelectedEntry(true);
    ASSERT_FALSE(store->hasEntry(*tabs[1]));
    settleInput();
    clickAt(centreOf(view->titleBar().menuButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s)) << "the button opens the menu";
    choose({ "File", "Reopen Closed Tab" });
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto selected = window->selectedEntry();
        return selected && store->tab(*selected)->url() == url("https://b.example/");
    }, 60s));
    ASSERT_TRUE(runMainLoopUntil([&] { return !popover().get_visible(); }, 60s));

    // A fresh tab cannot go back: Back is shown, disabled; the held-move
    // items are absent while no move is held.
    pressWindowKey("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
    openSubmenu("View");
    ASSERT_TRUE(itemLabelled(popover(), "Reload", false));
    EXPECT_EQ(itemLabelled(popover(), "Stay on This Page", false), nullptr);
    // The submenu's title leads back to the menu.
    openSubmenu("View");
    openSubmenu("History");
    Gtk::Widget* back = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (back = itemLabelled(popover(), "Back", false)) != nullptr; }, 60s));
    EXPECT_FALSE(back->is_sensitive());
    choose({ "Show History" });
    EXPECT_TRUE(runMainLoopUntil([&] { return window->library.get() == LibrarySection::history; }, 60s))
        << "Show History opens the Library as Ctrl+Y does";
    ASSERT_TRUE(runMainLoopUntil([&] { return !popover().get_visible(); }, 60s));
    window->closeLibrary();

    // While a move is held, its two answers are there and enabled.
    auto session = pages->session(*window->selectedEntry());
    PageSessionTesting::set(session->pageNotes,
        PageNotes { .heldMove = HeldMove { Uuid::random(), url("https://elsewhere.example/") } });
    settleInput();
    clickAt(centreOf(view->titleBar().menuButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
    openSubmenu("View");
    EXPECT_TRUE(runMainLoopUntil([&] { return itemLabelled(popover(), "Stay on This Page") != nullptr; }, 60s));
    EXPECT_TRUE(runMainLoopUntil([&] { return itemLabelled(popover(), "Follow Redirect") != nullptr; }, 60s));
}

// The menu fits a screen 768 pixels high: opened below the title strip's
// button, its first page and the page of each submenu end above that
// screen's bottom edge. And every item of the menu is there, with its key,
// on the page of its submenu.
TEST_F(MainMenuInputTest, TheMenuAndEachOfItsSubmenusFitASmallScreenAndShowEveryItemWithItsKey)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    // The menu at its longest: a tab with a held move, and ten spaces.
    auto tabs = looseTabs(space, { "a.example" });
    for (int number = 2; number <= 10; ++number)
        addSpace(("Space " + std::to_string(number)).c_str());
    openBrowserWindow();
    window->select(tabs[0]);
    PageSessionTesting::set(pages->session(*tabs[0])->pageNotes,
        PageNotes { .heldMove = HeldMove { Uuid::random(), url("https://elsewhere.example/") } });
    settleInput();

    auto shownBottom = [&] {
        // Once the page has come to rest, the popover has its size.
        EXPECT_TRUE(runMainLoopUntil([&] { return pagesRest(); }, 60s));
        settle();
        auto* surface = gtk_native_get_surface(GTK_NATIVE(popover().gobj()));
        return gdk_popup_get_position_y(GDK_POPUP(surface)) + gdk_surface_get_height(surface);
    };
    // Each item of a page is shown with the key the model gives it.
    auto expectShown = [&](const std::vector<MainMenu::Entry>& entries) {
        for (const auto& entry : entries) {
            if (entry.kind == MainMenu::Entry::Kind::section) {
                for (const auto& inner : entry.children)
                    if (inner.kind == MainMenu::Entry::Kind::item) {
                        auto* item = itemLabelled(popover(), inner.label, false);
                        EXPECT_TRUE(item) << inner.label;
                        if (!item)
                            continue;
                        char* key = nullptr;
                        g_object_get(item->gobj(), "accel", &key, nullptr);
                        auto shownKey = WindowActions::shownAccelerator(inner.action);
                        EXPECT_EQ(std::string(key ? key : ""), shownKey.value_or("")) << inner.label;
                        g_free(key);
                    } else {
                        EXPECT_TRUE(itemLabelled(popover(), inner.label, false)) << inner.label << " >";
                    }
            }
        }
    };

    pressWindowKey("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return popover().get_mapped(); }, 60s));
    auto sections = menu->sections();
    EXPECT_LE(shownBottom(), 768) << "the menu's first page";
    expectShown(sections);
    int submenus = 0;
    for (const auto& section : sections) {
        for (const auto& submenu : section.children) {
            if (submenu.kind != MainMenu::Entry::Kind::submenu)
                continue;
            SCOPED_TRACE(submenu.label);
            ++submenus;
            openSubmenu(submenu.label);
            EXPECT_LE(shownBottom(), 768);
            expectShown(submenu.children);
            openSubmenu(submenu.label);
        }
    }
    EXPECT_EQ(submenus, 6) << "File, View, History, Bookmarks, Spaces and Tab";
}
