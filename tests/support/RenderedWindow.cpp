/*
 * Draws a window or popover into an offscreen texture with its own renderer and downloads the
 * pixels, so that at() can answer colour questions without touching the screen. The widget pointer
 * kept in the result is not owned: the window must outlive any lookup by widget.
 */
#include "support/RenderedWindow.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace tavro::testing {

namespace {

std::optional<RenderedWindow> renderNative(Gtk::Widget& window)
{
    GtkWidget* root = window.gobj();
    int width = gtk_widget_get_width(root);
    int height = gtk_widget_get_height(root);
    // A widget that has no size yet has nothing to render, and neither has one whose snapshot
    // yields no node.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    GdkPaintable* paintable = gtk_widget_paintable_new(root);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return std::nullopt;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(root));
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);

    RenderedWindow rendered;
    rendered.window = &window;
    rendered.width = width;
    rendered.height = height;
    rendered.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, rendered.pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    return rendered;
}

} // namespace

std::optional<RenderedWindow> renderWindow(Gtk::Window& window)
{
    return renderNative(window);
}

std::optional<RenderedWindow> renderWindow(Gtk::Popover& popover)
{
    return renderNative(popover);
}

GdkRGBA RenderedWindow::at(int x, int y) const
{
    int px = std::clamp(x, 0, width - 1);
    int py = std::clamp(y, 0, height - 1);
    // Four bytes a pixel, without padding between rows: (3, 2) in a window 10 wide starts at byte
    // (2 * 10 + 3) * 4 = 92.
    const guchar* pixel = &pixels[(static_cast<std::size_t>(py) * width + px) * 4];
    float alpha = pixel[3] / 255.0f;
    // A stored 64 under an alpha byte of 128 comes back as 0.5. Full transparency gives 0 rather
    // than a division by zero.
    auto unpremultiplied = [alpha](guchar value) { return alpha > 0 ? value / 255.0f / alpha : 0.0f; };
    return GdkRGBA { unpremultiplied(pixel[2]), unpremultiplied(pixel[1]), unpremultiplied(pixel[0]), alpha };
}

std::optional<GdkRGBA> RenderedWindow::at(Gtk::Widget& widget, double x, double y) const
{
    graphene_point_t local = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t inWindow;
    // Fails when the widget has no transform to the rendered root, as when they share no ancestor.
    if (!window || !gtk_widget_compute_point(widget.gobj(), window->gobj(), &local, &inWindow))
        return std::nullopt;
    return at(static_cast<int>(inWindow.x), static_cast<int>(inWindow.y));
}

} // namespace tavro::testing
