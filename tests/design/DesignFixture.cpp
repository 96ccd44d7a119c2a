#include "DesignFixture.h"

#include "support/GtkTestEnvironment.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

namespace tavro::testing {

void initialiseGtkmmOnce()
{
    static const bool initialised = [] {
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)initialised;
}

const std::string& loadDesignSheet()
{
    static const std::string errors = loadStyleSheets({ "css/design.css" });
    return errors;
}

std::optional<GdkRGBA> namedColor(Gtk::Widget& widget, const char* name)
{
    GdkRGBA color;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), name, &color);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!found)
        return std::nullopt;
    return color;
}

std::optional<GdkRGBA> renderedPixel(Gtk::Window& window, Gtk::Widget& widget, double x, double y)
{
    GtkWidget* root = GTK_WIDGET(window.gobj());
    int width = gtk_widget_get_width(root);
    int height = gtk_widget_get_height(root);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    graphene_point_t local = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t inWindow;
    if (!gtk_widget_compute_point(widget.gobj(), root, &local, &inWindow))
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

    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    int px = std::clamp(static_cast<int>(inWindow.x), 0, width - 1);
    int py = std::clamp(static_cast<int>(inWindow.y), 0, height - 1);
    // Downloaded as premultiplied B, G, R, A.
    const guchar* pixel = &pixels[(static_cast<std::size_t>(py) * width + px) * 4];
    float alpha = pixel[3] / 255.0f;
    auto unpremultiplied = [alpha](guchar value) { return alpha > 0 ? value / 255.0f / alpha : 0.0f; };
    return GdkRGBA { unpremultiplied(pixel[2]), unpremultiplied(pixel[1]), unpremultiplied(pixel[0]), alpha };
}

void DesignWidgetTest::present()
{
    window->present();
    GtkWidget* root = GTK_WIDGET(window->gobj());
    runMainLoopUntil([root] { return gtk_widget_get_mapped(root) && gtk_widget_get_width(root) > 0; });
    // One more frame so that size allocation and style have settled.
    bool drawn = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(root);
    gulong handler = clock ? g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &drawn) : 0;
    gtk_widget_queue_draw(root);
    runMainLoopUntil([&drawn] { return drawn; }, std::chrono::seconds(5));
    if (clock)
        g_signal_handler_disconnect(clock, handler);
}

} // namespace tavro::testing
