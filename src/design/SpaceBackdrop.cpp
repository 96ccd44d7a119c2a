#include "design/SpaceBackdrop.h"

#include "design/KitColor.h"
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace tavro {

SpaceBackdrop::SpaceBackdrop(SpaceTheme theme, std::optional<SpaceColorBlend> blend, std::shared_ptr<SpaceSwipeColor> swipe)
    : theme_(std::move(theme)), blend_(std::move(blend))
{
    add_css_class("space-backdrop");
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    themeProgress_ = std::make_unique<SpringValue>(*this, 1.0, [this](double) { queue_draw(); });
    setSwipe(std::move(swipe));
}

SpaceBackdrop::~SpaceBackdrop() = default;

ThemeStops SpaceBackdrop::stopsOf(const SpaceTheme& theme)
{
    return theme.stops(KitColor::floor.rgb());
}

void SpaceBackdrop::setTheme(const SpaceTheme& theme)
{
    if (theme == theme_)
        return;
    animationStart_ = lastDrawn_.value_or(currentWash());
    theme_ = theme;
    themeProgress_->jumpTo(0);
    themeProgress_->animateTo(1, SharedAnimations::quickSpring);
    queue_draw();
}

void SpaceBackdrop::setBlend(std::optional<SpaceColorBlend> blend)
{
    if (blend == blend_)
        return;
    blend_ = std::move(blend);
    queue_draw();
}

void SpaceBackdrop::setSwipe(std::shared_ptr<SpaceSwipeColor> swipe)
{
    swipeConnection_.disconnect();
    swipe_ = std::move(swipe);
    if (swipe_)
        swipeConnection_ = swipe_->blend.changed.connect(sigc::mem_fun(*this, &SpaceBackdrop::onSourcesChanged));
    queue_draw();
}

void SpaceBackdrop::onSourcesChanged()
{
    queue_draw();
}

ThemeStops SpaceBackdrop::targetStops() const
{
    if (swipe_ && swipe_->blend.get())
        return swipe_->blend.get()->stops();
    if (blend_)
        return blend_->stops();
    return stopsOf(theme_);
}

BackdropWash SpaceBackdrop::currentWash() const
{
    // A blend is followed at once; only a theme change moves.
    bool blended = (swipe_ && swipe_->blend.get()) || blend_;
    if (blended || (themeProgress_->value() >= 1 && !themeProgress_->isAnimating()))
        return { targetStops() };
    return BackdropWash::interpolate(animationStart_, { targetStops() }, themeProgress_->value());
}

bool SpaceBackdrop::isAtRest() const
{
    // A swipe's blend and a theme's spring change the colours every frame:
    // keeping a picture of each would only add to the frame.
    return !(swipe_ && swipe_->blend.get()) && !themeProgress_->isAnimating();
}

namespace {

bool drawsInSoftware(GtkWidget* widget)
{
    auto* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    // A picture is kept at one pixel per point: on a denser screen the
    // gradient itself stays sharper.
    return renderer && GSK_IS_CAIRO_RENDERER(renderer) && gtk_widget_get_scale_factor(widget) == 1;
}

} // namespace

GskRenderNode* SpaceBackdrop::keptNode(const BackdropWash& wash, const graphene_rect_t& bounds, bool rightToLeft) const
{
    bool software = drawsInSoftware(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
    bool same = kept_ && kept_->wash == wash && kept_->width == bounds.size.width && kept_->height == bounds.size.height
        && kept_->rightToLeft == rightToLeft && kept_->drawnInSoftware == software;
    return same ? kept_->node.get() : nullptr;
}

GskRenderNode* SpaceBackdrop::keepGradient(const BackdropWash& wash, const graphene_rect_t& bounds, bool rightToLeft)
{
    GtkSnapshot* drawing = gtk_snapshot_new();
    wash.draw(drawing, bounds, rightToLeft);
    std::unique_ptr<GskRenderNode, NodeRelease> gradient(gtk_snapshot_free_to_node(drawing));
    if (!gradient) {
        kept_.reset();
        return nullptr;
    }
    bool software = drawsInSoftware(GTK_WIDGET(gobj()));
    kept_ = Kept { wash, bounds.size.width, bounds.size.height, rightToLeft, software, false, std::move(gradient) };
    return kept_->node.get();
}

bool SpaceBackdrop::drawPicturePiece()
{
    if (!kept_ || kept_->isPicture || !kept_->drawnInSoftware || !isAtRest()) {
        if (kept_)
            kept_->image.reset();
        return false;
    }
    // Drawn by the renderer's own code into a picture that later frames
    // copy: the same pixels, without the gradient's arithmetic. A band of
    // rows at a time, so that no turn of the main loop holds it long.
    int width = int(std::ceil(kept_->width)), height = int(std::ceil(kept_->height));
    if (!kept_->image) {
        kept_->image.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        kept_->rowsDrawn = 0;
    }
    int rows = std::min(pictureRowsPerTurn, height - kept_->rowsDrawn);
    cairo_t* cr = cairo_create(kept_->image.get());
    cairo_rectangle(cr, 0, kept_->rowsDrawn, width, rows);
    cairo_clip(cr);
    gsk_render_node_draw(kept_->node.get(), cr);
    cairo_destroy(cr);
    kept_->rowsDrawn += rows;
    if (kept_->rowsDrawn < height)
        return true;
    // A cairo node records what is drawn into it and plays it back each
    // frame: what it records is the copy of the finished image.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, kept_->width, kept_->height);
    std::unique_ptr<GskRenderNode, NodeRelease> picture(gsk_cairo_node_new(&bounds));
    cr = gsk_cairo_node_get_draw_context(picture.get());
    cairo_surface_flush(kept_->image.get());
    cairo_set_source_surface(cr, kept_->image.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    kept_->image.reset();
    kept_->node = std::move(picture);
    kept_->isPicture = true;
    queue_draw();
    return false;
}

void SpaceBackdrop::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    BackdropWash wash = currentWash();
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    lastDrawn_ = wash;
    // The same node as last frame when nothing changed (a swipe between
    // spaces of one theme included): the renderer then finds nothing to
    // redraw beneath the widgets above it.
    auto* node = keptNode(wash, bounds, rightToLeft);
    if (!node)
        node = keepGradient(wash, bounds, rightToLeft);
    // A new wash is drawn as a gradient in the frame that shows it; the
    // picture, which costs more than one such frame, is made when the
    // program has nothing else to do, and only for a wash at rest.
    if (node && kept_->drawnInSoftware && !kept_->isPicture && isAtRest() && !pictureIdle_.connected())
        pictureIdle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &SpaceBackdrop::drawPicturePiece), G_PRIORITY_LOW);
    if (node)
        gtk_snapshot_append_node(snapshot->gobj(), node);
    else
        wash.draw(snapshot->gobj(), bounds, rightToLeft);
}

} // namespace tavro
