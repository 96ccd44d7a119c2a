// Every settings pane, the space editor of the Appearance pane, the
// acknowledgements, a confirmation and the guide, saved as pictures for
// people to look at (build/screenshots/settings-*.png, guide-*.png), under a
// light and a dark desktop. It proves nothing a test could check, so the
// suite leaves it out: run it with --gtest_also_run_disabled_tests.
#include "support/ScreenshotFile.h"
#include "SettingsFixture.h"

#include "settings/AppearanceSettings.h"
#include "app/WindowActions.h"
#include "settings/GeneralSettings.h"
#include "settings/GuideWindow.h"
#include "settings/SettingsRow.h"
#include "sidebar/SpaceEditor.h"
#include "site/SitePermissionStore.h"
#include "store/Space.h"

#include <gtkmm/window.h>

#include <filesystem>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Fills the fixture's store, site answers, blocker and updater with sample content, then
// photographs the widgets that show it. One test takes a single settings window per colour scheme
// through its panes, the space editor, two confirmations and the acknowledgements; the other does
// the same for two sections of the guide. Both force the scheme on libadwaita's shared style
// manager and hand it back to the default at the end.
class SettingsScreenshotTest : public SettingsFixture {};

} // namespace

TEST_F(SettingsScreenshotTest, DISABLED_SavesEveryPane)
{
    // The sample content goes in before the first window opens, and both schemes show the same
    // content.
    store->space(space)->setName("Personal");
    store->space(space)->setSymbol("leaf");
    store->space(space)->setColorName("sage+teal@80");
    store->createSpace("Work", SpaceTheme::fromText("ocean+violet@60"), "briefcase");
    store->createSpace("Reading", SpaceTheme::fromText("sunset+rose@80"), "book");
    livePages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "meet.example");
    livePages->sitePermissions().setDecision(false, SitePermissions::Kind::downloads, "files.example");
    blocker->setAllowlist({ "news.example" });
    // Without a date the Privacy pane would say that the lists are not downloaded yet.
    updater.date = clock - std::chrono::hours(30);

    auto* manager = adw_style_manager_get_default();
    // Naming std::pair on the first entry fixes the list's element type, so the second can be
    // plain braces.
    for (auto [scheme, name] : { std::pair { ADW_COLOR_SCHEME_FORCE_LIGHT, "light" }, { ADW_COLOR_SCHEME_FORCE_DARK, "dark" } }) {
        adw_style_manager_set_color_scheme(manager, scheme);
        // The reference holds until the window is destroyed at the end of this round; the next
        // round opens a new one.
        auto& window = openSettings();
        for (auto& [pane, file] : std::initializer_list<std::pair<SettingsNavigation::Pane, const char*>> {
                 { SettingsNavigation::Pane::general, "general" },
                 { SettingsNavigation::Pane::appearance, "appearance" },
                 { SettingsNavigation::Pane::privacy, "privacy" },
                 { SettingsNavigation::Pane::websites, "websites" } }) {
            navigation->setPane(pane);
            settle();
            settle();
            // The Privacy pane under the dark scheme goes to settings-privacy-dark.png.
            auto path = screenshotFolder() / (std::string("settings-") + file + "-" + name + ".png");
            EXPECT_TRUE(savePicture(GTK_WIDGET(window.toplevel()), path));
            std::printf("%s\n", path.c_str());
        }
        // The space editor beside the Appearance pane's second space.
        navigation->setPane(SettingsNavigation::Pane::appearance);
        settle();
        auto& appearance = window.appearance();
        // Must come before the click below, which opens the editor.
        appearance.setEditorAutohide(false);
        // Index 1 exists because spaces were created above.
        g_signal_emit_by_name(appearance.editButton(store->spaces()[1]->id())->gobj(), "clicked");
        EXPECT_TRUE(runMainLoopUntil([&] { return appearance.editor() && appearance.editor()->get_mapped(); }));
        settle();
        settle();
        // EXPECT_TRUE does not stop the test, so the editor may still be null here. The picture is
        // of the editor itself, and cancelling it clears the way for the confirmation.
        if (auto* editor = appearance.editor()) {
            auto path = screenshotFolder() / (std::string("settings-appearance-editor-") + name + ".png");
            EXPECT_TRUE(savePicture(GTK_WIDGET(editor->gobj()), path));
            std::printf("%s\n", path.c_str());
            editor->cancel();
            settle();
        }
        // The window follows the navigation, so setting the value there is what brings the dialog
        // up.
        navigation->setConfirmation(SettingsNavigation::Confirmation::clearData);
        settle();
        settle();
        auto path = screenshotFolder() / (std::string("settings-clear-") + name + ".png");
        EXPECT_TRUE(savePicture(GTK_WIDGET(window.confirmationDialog()), path));
        std::printf("%s\n", path.c_str());
        // Replaces the first confirmation without answering it; the dialog has to be asked for
        // again afterwards.
        navigation->setConfirmation(SettingsNavigation::Confirmation::removeAllSites);
        settle();
        settle();
        path = screenshotFolder() / (std::string("settings-remove-all-") + name + ".png");
        EXPECT_TRUE(savePicture(GTK_WIDGET(window.confirmationDialog()), path));
        std::printf("%s\n", path.c_str());
        navigation->setConfirmation(std::nullopt);
        window.general().showAcknowledgements();
        settle();
        settle();
        // The sheet is found by its style class among all toplevels. The list is a copy, so
        // closing a window during the walk does not change its nodes.
        GList* toplevels = gtk_window_list_toplevels();
        for (auto* item = toplevels; item; item = item->next) {
            if (gtk_widget_has_css_class(GTK_WIDGET(item->data), "acknowledgements-sheet")) {
                path = screenshotFolder() / (std::string("settings-acknowledgements-") + name + ".png");
                EXPECT_TRUE(savePicture(GTK_WIDGET(item->data), path));
                std::printf("%s\n", path.c_str());
                gtk_window_close(GTK_WINDOW(item->data));
            }
        }
        g_list_free(toplevels);
        // Makes openSettings build a fresh window in the next round instead of raising this one.
        gtk_window_destroy(window.toplevel());
        settle();
    }
    // The style manager belongs to the whole process, so a forced scheme would carry over into
    // later tests.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}

TEST_F(SettingsScreenshotTest, DISABLED_SavesTheGuide)
{
    auto* manager = adw_style_manager_get_default();
    for (auto [scheme, name] : { std::pair { ADW_COLOR_SCHEME_FORCE_LIGHT, "light" }, { ADW_COLOR_SCHEME_FORCE_DARK, "dark" } }) {
        adw_style_manager_set_color_scheme(manager, scheme);
        // The test owns this window and deletes it at the end of the round.
        auto* guide = new GuideWindow(TavroGuide::load(TavroGuide::Edition::direct),
            GuideShortcutGroup::all(WindowActions::acceleratorsOf, "Alt+Space"));
        // The qualified name picks Gtk::Window's own present, whatever GuideWindow declares under
        // that name.
        guide->Gtk::Window::present();
        EXPECT_TRUE(runMainLoopUntil([&] { return guide->get_mapped(); }));
        for (const char* section : { "getting-started", "keyboard-shortcuts" }) {
            guide->choose(section);
            settle();
            settle();
            // The first picture is guide-getting-started-light.png; two sections under two schemes
            // make four.
            auto path = screenshotFolder() / (std::string("guide-") + section + "-" + name + ".png");
            EXPECT_TRUE(savePicture(GTK_WIDGET(guide->gobj()), path));
            std::printf("%s\n", path.c_str());
        }
        delete guide;
        settle();
    }
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}
