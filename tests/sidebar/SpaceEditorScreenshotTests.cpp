// Pictures of the space editor for a person to look at, under the desktop's
// light and dark styles (build/screenshots/space-editor-light.png and
// -dark.png). Disabled: scripts/screenshots runs it with the other pictures.
#include "SidebarFixture.h"

#include "design/KitColor.h"
#include "sidebar/SpaceEditor.h"
#include "sidebar/SpaceEditorPresenter.h"

#include <gtkmm/box.h>
#include <gtkmm/settings.h>

#include <filesystem>

namespace tavro::testing {
namespace {

std::filesystem::path screenshotFolder()
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    auto folder = (error ? std::filesystem::current_path() : program.parent_path()) / "screenshots";
    std::filesystem::create_directories(folder, error);
    return folder;
}

// The popover drawn on its own, at its size.
bool savePicture(Gtk::Widget& popover, const std::filesystem::path& file)
{
    GtkWidget* widget = GTK_WIDGET(popover.gobj());
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = gdk_texture_save_to_png(texture, file.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

class SpaceEditorScreenshotTest : public SidebarFixture {};

TEST_F(SpaceEditorScreenshotTest, DISABLED_SavesTheEditorLightAndDark)
{
    auto edited = store->createSpace("Reading", SpaceTheme::fromText("teal+sky@60"), "book");
    for (bool dark : { false, true }) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
        auto sidebar = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL);
        sidebar->add_css_class(KitColor::Fill::floor);
        sidebar->set_size_request(260, 640);
        auto shown = show(*sidebar, 420, 640);
        auto presenter = std::make_unique<SpaceEditorPresenter>(window, *sidebar);
        window->requestEditSpace(edited->id());
        ASSERT_TRUE(waitFor([&] { return presenter->editor() && presenter->editor()->get_mapped(); }));
        presenter->editor()->nameField().set_text("Reading list");
        turnMainLoop();
        ASSERT_TRUE(waitFor([&] { return presenter->editor()->get_width() > 0; }));
        turnMainLoop();
        auto file = screenshotFolder() / (dark ? "space-editor-dark.png" : "space-editor-light.png");
        EXPECT_TRUE(savePicture(*presenter->editor(), file));
        window->endSpaceEditing();
        presenter.reset();
    }
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

} // namespace
} // namespace tavro::testing
