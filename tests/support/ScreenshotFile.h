// Saving a window (or a popover) as a PNG under build/screenshots/, for the
// screenshot runs that people look at.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>

namespace tavro::testing {

// The folder sits beside the running executable, or in the current directory when the link cannot
// be read. Creating it again is harmless, and a failure to create it goes unreported here: it
// shows when savePicture() cannot write.
inline std::filesystem::path screenshotFolder()
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    auto folder = (error ? std::filesystem::current_path() : program.parent_path()) / "screenshots";
    std::filesystem::create_directories(folder, error);
    return folder;
}

// Renders at the widget's current size, so the window must be realized and laid out first. A
// snapshot that draws nothing has no node and gives false, as does a PNG that cannot be written.
inline bool savePicture(GtkWidget* root, const std::filesystem::path& file)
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

} // namespace tavro::testing
