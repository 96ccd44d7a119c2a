/*
 * Paints a sheet's background as a stack of flat colours and an optional vertical wash. The static
 * layers function decides what is drawn and in which order, and the snapshot walks that list from
 * back to front. Opacity is not stored but asked for at each snapshot, so the handlers for
 * environment and look changes need only queue a redraw.
 */
#include "design/FloatingFloorBackground.h"

#include "design/KitEnvironment.h"
#include "design/KitLook.h"

#include <algorithm>
#include <gtkmm/snapshot.h>

namespace tavro {

FloatingFloorBackground::FloatingFloorBackground(std::optional<FloorWash> wash) : wash_(std::move(wash))
{
    add_css_class("floating-floor-background");
    // Clicks go to what lies around the background, never to it.
    set_can_target(false);
    environmentConnection_ = KitEnvironment::changed().connect([this](Gtk::Widget&) { queue_draw(); });
    lookConnection_ = KitLook::changed().connect([this] { queue_draw(); });
}

FloatingFloorBackground::~FloatingFloorBackground()
{
    environmentConnection_.disconnect();
    lookConnection_.disconnect();
}

void FloatingFloorBackground::setWash(std::optional<FloorWash> wash)
{
    if (wash == wash_)
        return;
    wash_ = std::move(wash);
    queue_draw();
}

bool FloatingFloorBackground::isOpaque() const
{
    // Either source is enough: the look shared by the whole kit, or the surroundings of this
    // widget.
    return KitLook::drawsGlassOpaque() || KitEnvironment::drawsOpaqueGlass(*this);
}

// The vector's order is the paint order: opaque with a wash gives raisedFloor, wash; glass without
// one gives glassTint alone.
std::vector<FloatingFloorBackground::Layer> FloatingFloorBackground::layers(bool opaque, bool hasWash)
{
    // In glass the wash lies under the tint; opaque, over the solid floor.
    std::vector<Layer> drawn;
    if (opaque) {
        drawn.push_back(Layer::raisedFloor);
        if (hasWash)
            drawn.push_back(Layer::wash);
    } else {
        if (hasWash)
            drawn.push_back(Layer::wash);
        drawn.push_back(Layer::glassTint);
    }
    return drawn;
}

namespace {

GdkRGBA namedColor(Gtk::Widget& widget, const char* name)
{
    // An unknown name leaves the colour as it is, so that layer paints nothing.
    GdkRGBA color { 0, 0, 0, 0 };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), name, &color);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return color;
}

// The opacity scales the colour's own alpha: 0.5 at an opacity of 0.4 becomes 0.2. Each channel is
// then clamped to 0 to 1.
GdkRGBA withAlpha(const KitRGBA& color, double opacity)
{
    auto channel = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
    return { channel(color.red), channel(color.green), channel(color.blue), channel(color.alpha * opacity) };
}

} // namespace

void FloatingFloorBackground::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    GtkSnapshot* shot = snapshot->gobj();
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    for (Layer layer : layers(isOpaque(), wash_.has_value())) {
        switch (layer) {
        case Layer::raisedFloor: {
            GdkRGBA color = namedColor(*this, "kit_raised_floor");
            gtk_snapshot_append_color(shot, &color, &bounds);
            break;
        }
        case Layer::glassTint: {
            GdkRGBA color = namedColor(*this, "kit_glass_tint");
            gtk_snapshot_append_color(shot, &color, &bounds);
            break;
        }
        case Layer::wash: {
            // wash_ holds a value here, as layers lists a wash only when has_value was true. Both
            // stops share one colour and differ in alpha alone.
            const GskColorStop stops[] = {
                { 0.0f, withAlpha(wash_->color, wash_->topOpacity) },
                { 1.0f, withAlpha(wash_->color, wash_->bottomOpacity) },
            };
            graphene_point_t top = GRAPHENE_POINT_INIT(0, 0);
            graphene_point_t bottom = GRAPHENE_POINT_INIT(0, bounds.size.height);
            gtk_snapshot_append_linear_gradient(shot, &bounds, &top, &bottom, stops, G_N_ELEMENTS(stops));
            break;
        }
        }
    }
}

void FloatingFloorBackground::on_map()
{
    // The widget may have been moved while unmapped, which can change the answer of isOpaque.
    queue_draw();
    Gtk::Widget::on_map();
}

} // namespace tavro
