#include "design/TavroMenuBarIcon.h"

#include "design/TavroMark.h"

#include <gtkmm/snapshot.h>

#include <cairo.h>

namespace tavro {

namespace {

// The mark's own drawing, asked for without a window: an unplaced widget
// has no size, so the mark lies centred on its origin.
class LooseMark : public TavroMark {
public:
    LooseMark()
        : TavroMark(TavroMenuBarIcon::markSize, false, false)
    {
    }
    void draw(GtkSnapshot* snapshot) { snapshot_vfunc(Glib::wrap_gtk_snapshot(snapshot, true)); }
};

} // namespace

StatusNotifierItem::Pixmap TavroMenuBarIcon::render(int scale)
{
    const int pixels = size * scale;
    LooseMark mark;
    // Drawn in points; the scale is cairo's, as a scaled snapshot would
    // shift the mark's own drawing.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    graphene_rect_t frame = GRAPHENE_RECT_INIT(0, 0, float(size), float(size));
    gtk_snapshot_push_clip(snapshot, &frame);
    // The mark's centre to the frame's centre.
    graphene_point_t centre = GRAPHENE_POINT_INIT(float(size) / 2 - float(mark.get_width()) / 2,
        float(size) / 2 - float(mark.get_height()) / 2);
    gtk_snapshot_translate(snapshot, &centre);
    mark.draw(snapshot);
    gtk_snapshot_pop(snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    if (node) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
        gsk_render_node_unref(node);
    }
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied pixels in the machine's order; the tray
    // wants straight alpha, A R G B byte by byte.
    StatusNotifierItem::Pixmap pixmap { pixels, pixels, {} };
    pixmap.argb.reserve(size_t(pixels) * size_t(pixels) * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < pixels; ++x) {
            uint32_t value = row[x];
            uint8_t alpha = value >> 24;
            auto straight = [alpha](uint32_t component) {
                return uint8_t(alpha ? (component * 255 + alpha / 2) / alpha : 0);
            };
            pixmap.argb.push_back(alpha);
            pixmap.argb.push_back(straight((value >> 16) & 0xFF));
            pixmap.argb.push_back(straight((value >> 8) & 0xFF));
            pixmap.argb.push_back(straight(value & 0xFF));
        }
    }
    cairo_surface_destroy(surface);
    return pixmap;
}

const std::vector<StatusNotifierItem::Pixmap>& TavroMenuBarIcon::pixmaps()
{
    static const std::vector<StatusNotifierItem::Pixmap> pictures { render(1), render(2) };
    return pictures;
}

} // namespace tavro
