// One look per window under a light desktop: the program's windows are dark,
// and so are the surfaces the toolkit draws for them (the browser window's
// main menu and tab menu, the settings' confirmation); the window buttons
// show their round marks with no square behind them.
#include "SettingsFixture.h"

#include "app/WindowActions.h"
#include "browser/BrowserWindow.h"
#include "browser/BrowserWindowRoot.h"
#include "browser/TitleBarArea.h"
#include "sidebar/TabMenuPopover.h"
#include "sidebar/TabRow.h"
#include "support/RenderedWindow.h"
#include "support/ScreenshotFile.h"

#include <adwaita.h>

#include <functional>

namespace tavro::testing {
namespace {

// Rec. 709 weights applied straight to channel values from 0 to 1. They add up to 1, so black
// gives 0, white gives 1 and a grey of 0.2 gives 0.2. The tests here take anything below 0.3 as
// dark.
double luminance(const GdkRGBA& colour)
{
    return 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue;
}

// Searches depth first and tests a widget before its children, so front() of the result is the
// first match in tree order. The root itself can match, and an empty result means nothing did.
std::vector<GtkWidget*> descendants(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches)
{
    std::vector<GtkWidget*> found;
    // A std::function rather than auto, because the lambda calls itself by name. It holds `found`
    // and `matches` by reference, so it must not outlive this call.
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        if (matches(widget))
            found.push_back(widget);
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            visit(child);
    };
    visit(root);
    return found;
}

// Gives each test a forced light scheme and an application to own its windows. Both pointers stay
// null when the base fixture skips, and TearDown uses them to tell what there is to undo.
class DarkSurfacesTest : public SettingsFixture {
protected:
    GtkApplication* application = nullptr;
    AdwStyleManager* manager = nullptr;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be asked
        // about here before GTK is touched.
        if (IsSkipped())
            return;
        adw_init();
        manager = adw_style_manager_get_default();
        // The default style manager is shared by the whole process, so this choice would reach
        // later tests if TearDown did not set it back.
        adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
        application = registeredApplication("com.tavro.DarkSurfacesTest");
    }

    void TearDown() override
    {
        if (application) {
            // The application's own list shrinks as each window is destroyed. Walking a copy keeps
            // `item->next` valid.
            GList* windows = g_list_copy(gtk_application_get_windows(application));
            for (auto* item = windows; item; item = item->next)
                gtk_window_destroy(GTK_WINDOW(item->data));
            g_list_free(windows);
        }
        // The windows were opened with the fixture's settings registry, so they go before the
        // fixture is torn down. The application's reference is dropped after both.
        SettingsFixture::TearDown();
        if (application)
            g_object_unref(application);
        if (manager)
            adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
    }

    // A browser window as the program opens one, with its actions and main
    // menu, showing one tab.
    BrowserWindowRoot& openBrowserWindow()
    {
        // The tab goes into the store before the window opens, so the window has a row to show.
        // The tab menu test needs that row.
        store->openNewTab(url("https://a.example/"), space);
        auto* root = BrowserWindowRoot::open(application, settingsRegistry, FaviconStore::inMemory(), {});
        WindowActions::install(root->toplevel(), root->window());
        // EXPECT rather than ASSERT, since an ASSERT can only stand in a function that returns
        // nothing and this one returns a reference.
        EXPECT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(root->toplevel())); }));
        settle();
        return *root;
    }

    // Opens nothing itself: the caller pops the menu up first. It waits for the popover to be
    // mapped, settles twice before a picture is taken, and hands the same pointer back so that the
    // call can be nested in another.
    static GtkWidget* openedPopover(GtkWidget* popover)
    {
        EXPECT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(popover); }));
        settle();
        settle();
        return popover;
    }
};

TEST_F(DarkSurfacesTest, TheBrowserWindowsMenusAreDarkUnderALightDesktop)
{
    auto& root = openBrowserWindow();
    // The menu's margin, left of its items halfway down and clear of its
    // rounded corners, shows the menu's own surface.
    auto expectDark = [](GtkWidget* popover) {
        // The ASSERTs leave only this lambda, so a failure on the main menu does not keep the tab
        // menu from being checked.
        auto* child = gtk_popover_get_child(GTK_POPOVER(popover));
        ASSERT_TRUE(child);
        auto rendered = renderWindow(*Glib::wrap(GTK_POPOVER(popover)));
        ASSERT_TRUE(rendered);
        // The point is given in the child's own coordinates. For a child 200 high it is (3, 100),
        // three pixels in from the left edge.
        auto drawn = rendered->at(*Glib::wrap(child), 3, gtk_widget_get_height(child) / 2.0);
        ASSERT_TRUE(drawn);
        EXPECT_LT(luminance(*drawn), 0.3);
    };

    auto& titleBar = root.view().titleBar();
    titleBar.popupMenu();
    auto* mainMenu = openedPopover(GTK_WIDGET(gtk_menu_button_get_popover(titleBar.menuButton().gobj())));
    {
        // The braces end this trace with the main menu's check. Otherwise a failure in the tab
        // menu would carry both labels.
        SCOPED_TRACE("main menu");
        expectDark(mainMenu);
    }
    // The first menu is taken down before the second opens, so the two are never up together by
    // the test's doing.
    gtk_popover_popdown(GTK_POPOVER(mainMenu));

    // A row makes its menu when first asked for, as a right click does.
    auto rows = descendants(GTK_WIDGET(root.view().gobj()), [](GtkWidget* widget) {
        // Every widget can be wrapped, but only one made as a TabRow passes the cast; others get
        // the wrapper of their nearest known class. Asking for mapped rows leaves out rows that
        // exist without showing.
        return dynamic_cast<TabRow*>(Glib::wrap(widget)) != nullptr && gtk_widget_get_mapped(widget);
    });
    ASSERT_FALSE(rows.empty()) << "the tab's row shows";
    // `rows.front()` is read only after the ASSERT above has ruled out an empty list, and the cast
    // cannot give null because the search used the same one.
    auto* tabMenu = &dynamic_cast<TabRow*>(Glib::wrap(rows.front()))->menu();
    tabMenu->open();
    SCOPED_TRACE("tab menu");
    expectDark(openedPopover(GTK_WIDGET(tabMenu->gobj())));
}

TEST_F(DarkSurfacesTest, TheWindowButtonsShowNoSquareBehindTheirMarks)
{
    auto& root = openBrowserWindow();
    auto buttons = descendants(GTK_WIDGET(root.view().gobj()), [](GtkWidget* widget) {
        // The ancestor is checked for null before its class is asked for; the order of these
        // conditions matters. Other buttons in the window, outside a controls box with this class,
        // are not looked at.
        return GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget) && gtk_widget_get_ancestor(widget, GTK_TYPE_WINDOW_CONTROLS)
            && gtk_widget_has_css_class(gtk_widget_get_ancestor(widget, GTK_TYPE_WINDOW_CONTROLS), "window-buttons");
    });
    // With no button found the loop below would check nothing and the test would pass, so an empty
    // list ends it here.
    ASSERT_FALSE(buttons.empty());
    auto rendered = renderWindow(*Glib::wrap(root.toplevel()));
    ASSERT_TRUE(rendered);
    for (auto* button : buttons) {
        // A button's corner lies outside its round mark: it shows what is
        // behind the button, as the gap just above the button does.
        auto& widget = *Glib::wrap(button);
        // Both points are relative to the button's top left: (1, 1) is just inside the corner, and
        // (1, -3) lies three pixels above the top edge in the same column.
        auto corner = rendered->at(widget, 1, 1);
        auto above = rendered->at(widget, 1, -3);
        ASSERT_TRUE(corner && above);
        // Compared channel by channel, because two different colours can have the same luminance.
        // The 0.03 allowed is just under 8 steps of 255.
        for (auto [drawn, behind] : { std::pair { corner->red, above->red }, { corner->green, above->green }, { corner->blue, above->blue } })
            EXPECT_NEAR(drawn, behind, 0.03) << gtk_widget_get_name(button);
    }
}

TEST_F(DarkSurfacesTest, TheSettingsConfirmationIsDarkUnderALightDesktop)
{
    auto& window = openSettings();
    // Both questions are asked in the same settings window, one after the other, so the second
    // replaces the first without a return to none in between.
    for (auto confirmation : { SettingsNavigation::Confirmation::clearData, SettingsNavigation::Confirmation::removeAllSites }) {
        navigation->setConfirmation(confirmation);
        // The dialog is asked for anew on each turn of the loop. It may be null until the window
        // has made it, and the first condition keeps null away from the mapped check.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return window.confirmationDialog() && gtk_widget_get_mapped(GTK_WIDGET(window.confirmationDialog()));
        }));
        settle();
        settle();
        auto& dialog = *Glib::wrap(GTK_WINDOW(window.confirmationDialog()));
        auto rendered = renderWindow(dialog);
        ASSERT_TRUE(rendered);
        // The dialog's left margin, halfway down.
        auto margin = rendered->at(12, rendered->height / 2);
        // The colour was read in the picture's own coordinates, not a widget's: for a picture 200
        // high, at (12, 100). The number in the message tells which confirmation failed.
        EXPECT_LT(luminance(margin), 0.3) << int(confirmation);
    }
    // Leaves the navigation asking nothing before the fixture is torn down.
    navigation->setConfirmation(std::nullopt);
}

// The same surfaces saved as pictures for people to look at
// (build/screenshots/surfaces-*.png) under a light and a dark desktop; run
// with --gtest_also_run_disabled_tests.
TEST_F(DarkSurfacesTest, DISABLED_SavesTheMenusTheWindowButtonsAndTheConfirmation)
{
    auto& root = openBrowserWindow();
    auto menus = descendants(GTK_WIDGET(root.view().gobj()), [](GtkWidget* widget) {
        return GTK_IS_POPOVER_MENU(widget) && gtk_widget_has_css_class(widget, "tab-menu");
    });
    ASSERT_FALSE(menus.empty());
    auto* tabMenu = dynamic_cast<TabMenuPopover*>(Glib::wrap(menus.front()));
    auto& titleBar = root.view().titleBar();
    auto save = [](GtkWidget* widget, const std::string& name) {
        auto path = screenshotFolder() / ("surfaces-" + name + ".png");
        EXPECT_TRUE(savePicture(widget, path));
        std::printf("%s\n", path.c_str());
    };
    // Each pass saves four pictures: the window, the main menu, the tab menu and the confirmation.
    // That makes eight files, the first named surfaces-window-light.png. The browser window is
    // used for both passes, and TearDown puts the scheme back.
    for (auto [scheme, name] : { std::pair { ADW_COLOR_SCHEME_FORCE_LIGHT, "light" }, { ADW_COLOR_SCHEME_FORCE_DARK, "dark" } }) {
        adw_style_manager_set_color_scheme(manager, scheme);
        settle();
        save(GTK_WIDGET(root.toplevel()), std::string("window-") + name);
        titleBar.popupMenu();
        auto* mainMenu = openedPopover(GTK_WIDGET(gtk_menu_button_get_popover(titleBar.menuButton().gobj())));
        save(mainMenu, std::string("main-menu-") + name);
        // Each menu is closed once its picture is saved, so the next surface opens without it.
        gtk_popover_popdown(GTK_POPOVER(mainMenu));
        tabMenu->open();
        save(openedPopover(GTK_WIDGET(tabMenu->gobj())), std::string("tab-menu-") + name);
        gtk_popover_popdown(GTK_POPOVER(tabMenu->gobj()));
        auto& settings = openSettings();
        navigation->setConfirmation(SettingsNavigation::Confirmation::clearData);
        EXPECT_TRUE(runMainLoopUntil([&] {
            return settings.confirmationDialog() && gtk_widget_get_mapped(GTK_WIDGET(settings.confirmationDialog()));
        }));
        settle();
        settle();
        save(GTK_WIDGET(settings.confirmationDialog()), std::string("clear-") + name);
        navigation->setConfirmation(std::nullopt);
        // The settings window goes at the end of each pass, after its question has been withdrawn,
        // so the dark pass does not meet the light pass's window.
        gtk_window_destroy(settings.toplevel());
        settle();
    }
}

} // namespace
} // namespace tavro::testing
