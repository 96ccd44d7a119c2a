// Every settings pane, the acknowledgements and a confirmation, saved as
// pictures for people to look at (build/screenshots/settings-*.png), under a
// light and a dark desktop. It proves nothing a test could check, so the
// suite leaves it out: run it with --gtest_also_run_disabled_tests.
#include "SettingsFixture.h"

#include "settings/GeneralSettings.h"
#include "settings/SettingsRow.h"
#include "site/SitePermissionStore.h"
#include "store/Space.h"

#include <gtkmm/window.h>

#include <filesystem>

using namespace tavro;
using namespace tavro::testing;

namespace {

std::filesystem::path screenshotFolder()
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    auto folder = (error ? std::filesystem::current_path() : program.parent_path()) / "screenshots";
    std::filesystem::create_directories(folder, error);
    return folder;
}

bool savePicture(GtkWidget* root, const std::filesystem::path& file)
{
    GdkPaintable* paintable = gtk_widget_paintable_new(root);
    int width = gtk_widget_get_width(root);
    int height = gtk_widget_get_height(root);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(root));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = gdk_texture_save_to_png(texture, file.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

class SettingsScreenshotTest : public SettingsFixture {};

} // namespace

TEST_F(SettingsScreenshotTest, DISABLED_SavesEveryPane)
{
    store->space(space)->setName("Personal");
    store->space(space)->setSymbol("leaf");
    store->space(space)->setColorName("sage+teal@80");
    store->createSpace("Work", SpaceTheme::fromText("ocean+violet@60"), "briefcase");
    store->createSpace("Reading", SpaceTheme::fromText("sunset+rose@80"), "book");
    livePages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "meet.example");
    livePages->sitePermissions().setDecision(false, SitePermissions::Kind::downloads, "files.example");
    blocker->setAllowlist({ "news.example" });
    updater.date = clock - std::chrono::hours(30);

    auto* manager = adw_style_manager_get_default();
    for (auto [scheme, name] : { std::pair { ADW_COLOR_SCHEME_FORCE_LIGHT, "light" }, { ADW_COLOR_SCHEME_FORCE_DARK, "dark" } }) {
        adw_style_manager_set_color_scheme(manager, scheme);
        auto& window = openSettings();
        for (auto& [pane, file] : std::initializer_list<std::pair<SettingsNavigation::Pane, const char*>> {
                 { SettingsNavigation::Pane::general, "general" },
                 { SettingsNavigation::Pane::appearance, "appearance" },
                 { SettingsNavigation::Pane::privacy, "privacy" },
                 { SettingsNavigation::Pane::websites, "websites" } }) {
            navigation->setPane(pane);
            settle();
            settle();
            auto path = screenshotFolder() / (std::string("settings-") + file + "-" + name + ".png");
            EXPECT_TRUE(savePicture(GTK_WIDGET(window.toplevel()), path));
            std::printf("%s\n", path.c_str());
        }
        navigation->setConfirmation(SettingsNavigation::Confirmation::clearData);
        settle();
        settle();
        auto path = screenshotFolder() / (std::string("settings-clear-") + name + ".png");
        EXPECT_TRUE(savePicture(GTK_WIDGET(window.confirmationDialog()), path));
        std::printf("%s\n", path.c_str());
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
        gtk_window_destroy(window.toplevel());
        settle();
    }
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}
