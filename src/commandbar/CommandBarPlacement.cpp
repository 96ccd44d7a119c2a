/*
 * Holds one bar near the top centre of the area it is given, draws the shadow around it and
 * animates its arrival, its height and its departure. Allocation works out the bar's size, origin
 * and scale, and the snapshot draws the shadow with that same origin and scale so the two stay
 * together. While arriving, the live widget fades and grows; on departure a single picture of bar
 * and shadow is taken at the first frame drawn, and that picture alone fades until the caller's
 * callback runs. With the software renderer, blurred shadows are kept as pixels and refitted while
 * the height springs.
 */
#include "commandbar/CommandBarPlacement.h"

#include "commandbar/CommandBarPanel.h"
#include "design/ThemeShadow.h"
#include "store/SharedAnimations.h"

#include <gtkmm/snapshot.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// As the kit's CSS classes draw them (CSS blurs by twice a shadow's radius):
// the panel's floating shadow, and beneath the glass inside it, which fills
// the panel, the glass's own.
GskRenderNode* panelShadows(int width, int height)
{
    GskRoundedRect outline;
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gsk_rounded_rect_init_from_rect(&outline, &box, float(CommandBarPanel::cornerRadius));
    GskRenderNode* shadows[2];
    int count = 0;
    for (const auto* shadow : { &ThemeShadow::floating, &ThemeShadow::panel }) {
        GdkRGBA color { float(shadow->color.red), float(shadow->color.green), float(shadow->color.blue),
            float(shadow->color.alpha) };
        shadows[count++]
            = gsk_outset_shadow_node_new(&outline, &color, float(shadow->x), float(shadow->y), 0, float(2 * shadow->radius));
    }
    // The container takes its own references to the two shadows, so the local ones are dropped;
    // the container itself belongs to the caller.
    GskRenderNode* both = gsk_container_node_new(shadows, count);
    for (auto* shadow : shadows)
        gsk_render_node_unref(shadow);
    return both;
}

bool drawsInSoftware(GtkWidget* widget)
{
    // Before the widget is in a realized window there is no renderer, and the answer is false.
    auto* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

} // namespace

CommandBarPlacement::Frame CommandBarPlacement::frame(double width, double height)
{
    // An area narrower than `sideMargin` would give a negative width, so it is held at 0; a wide
    // one stops at `maximumWidth`.
    double barWidth = std::clamp(width - sideMargin, 0.0, maximumWidth);
    return { (width - barWidth) / 2, topShare * height, barWidth };
}

// The arrival starts at 1, so a bar set without `appear()` is placed at full scale.
CommandBarPlacement::CommandBarPlacement()
    : arrival_(*this, 1, [this](double value) { onArrival(value); })
    , height_(*this, 0, [this](double value) { onHeight(value); })
{
    add_css_class("command-bar-placement");
    set_hexpand(true);
    set_vexpand(true);
}

CommandBarPlacement::~CommandBarPlacement()
{
    // GTK expects a widget's children to be unparented before the widget itself is finalized.
    if (bar_)
        bar_->unparent();
}

void CommandBarPlacement::setBar(Gtk::Widget* bar)
{
    if (bar_)
        bar_->unparent();
    bar_ = bar;
    // The new bar takes its own height at its first allocation instead of springing from the old
    // bar's, and a picture of the old bar must not be drawn for it.
    hasHeight_ = false;
    picture_.reset();
    pictureTaken_ = false;
    if (bar_)
        bar_->insert_at_end(*this);
    queue_allocate();
}

// Also calls off a departure under way: its callback is dropped without being run. `departing_`
// has to be cleared before the spring moves, since `onArrival` branches on it. With reduced motion
// the bar only fades and does not grow.
void CommandBarPlacement::appear()
{
    departing_ = false;
    onGone_ = nullptr;
    picture_.reset();
    pictureTaken_ = false;
    scales_ = !reduceMotion(*this);
    arrival_.jumpTo(0);
    arrival_.animateTo(1, SharedAnimations::quickSpring);
}

void CommandBarPlacement::disappear(std::function<void()> done)
{
    departing_ = true;
    // An allocation during the departure gives the bar its full scale instead of shrinking it with
    // the falling value.
    scales_ = false;
    // Starts from the value reached so far: a departure begun at 0.6 asks for its first redraw
    // once the value falls below 0.6.
    drawnOpacity_ = std::clamp(arrival_.value(), 0.0, 1.0);
    onGone_ = std::move(done);
    arrival_.animateTo(0, SharedAnimations::settleSpring);
    // When the spring has nothing to animate, the callback is triggered by hand so that the caller
    // still hears of the end.
    if (!arrival_.isAnimating())
        onArrival(arrival_.value());
}

void CommandBarPlacement::onArrival(double value)
{
    if (departing_) {
        // The panel stays as it was; only its picture fades, from the first
        // frame that shows it fainter: a frame drawn at the Return would only
        // hold up the page's first steps.
        if (value < drawnOpacity_)
            queue_draw();
    } else {
        // Clamped because a spring may run past its target, and opacity ends at 1.
        if (bar_)
            bar_->set_opacity(std::clamp(value, 0.0, 1.0));
        // The scale is part of the transform set at allocation, so a redraw alone would not show
        // the growth.
        queue_allocate();
    }
    if (departing_ && value <= 0.001 && onGone_) {
        // Moved out and cleared first, so it runs once even if it starts another arrival or
        // departure. It comes last because it may destroy this widget.
        auto done = std::move(onGone_);
        onGone_ = nullptr;
        done();
    }
}

void CommandBarPlacement::onHeight(double)
{
    queue_allocate();
}

Gtk::SizeRequestMode CommandBarPlacement::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CommandBarPlacement::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // The placement fills what the overlay gives it and asks for nothing.
    minimum = natural = 0;
    // GTK reads -1 as having no baseline.
    minimumBaseline = naturalBaseline = -1;
}

void CommandBarPlacement::size_allocate_vfunc(int width, int height, int)
{
    if (!bar_)
        return;
    Frame place = frame(width, height);
    int minimumWidth = 0, naturalWidth = 0, ignored = 0;
    // The frame's width gives way to the bar's minimum, since GTK widgets must not be allocated
    // less than they ask for. The height is then measured for the width really used.
    bar_->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, naturalWidth, ignored, ignored);
    int barWidth = std::max(int(std::lround(place.width)), minimumWidth);
    int minimumHeight = 0, naturalHeight = 0;
    bar_->measure(Gtk::Orientation::VERTICAL, barWidth, minimumHeight, naturalHeight, ignored, ignored);

    double target = naturalHeight;
    // The new height is compared with the spring's target, not its present value. Each step of the
    // spring queues another allocation, and comparing with the value would start the animation
    // again every time. A bar going from 56 to 200 differs by 144 once, then by 0 on the way.
    if (!hasHeight_) {
        height_.jumpTo(target);
        hasHeight_ = true;
    } else if (std::abs(height_.target() - target) > 0.5) {
        if (!reduceMotion(*this))
            height_.animateTo(target, SharedAnimations::quickSpring);
        else
            height_.jumpTo(target);
    }
    int barHeight = std::max(minimumHeight, int(std::lround(height_.value())));
    // The height the spring will end at, kept so that the software shadow can be blurred for that
    // one height.
    restingHeight_ = std::max(minimumHeight, int(std::lround(height_.target())));

    // Runs from `arrivalScale` at 0 to 1 at the end. If `arrivalScale` were 0.9, a value of 0.5
    // would give 0.95, and a bar 600 wide would be moved in by 600 * 0.05 / 2 = 15 on each side.
    double scale = scales_ ? arrivalScale + (1 - arrivalScale) * std::clamp(arrival_.value(), 0.0, 1.0) : 1.0;
    // Grows from its top centre.
    graphene_point_t origin = GRAPHENE_POINT_INIT(float(place.x + barWidth * (1 - scale) / 2), float(place.y));
    barOrigin_ = origin;
    barScale_ = scale;
    // Each transform call takes over the one passed to it, and the allocation takes the last, so
    // none is released here.
    GskTransform* transform = gsk_transform_translate(nullptr, &origin);
    transform = gsk_transform_scale(transform, float(scale), float(scale));
    gtk_widget_allocate(bar_->gobj(), barWidth, barHeight, -1, transform);
}

// GTK asks the children first, so the bar still gets the pointer while the area around it lets
// events through to what lies beneath.
bool CommandBarPlacement::contains_vfunc(double, double) const
{
    return false;
}

void CommandBarPlacement::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // Marked as taken before the attempt, so a failed picture is not tried again at every frame;
    // the live bar is then drawn instead.
    if (departing_ && !pictureTaken_) {
        pictureTaken_ = true;
        takePicture();
    }
    if (!departing_ || !picture_) {
        // Drawn before the bar so that it lies beneath. The bar's own opacity does not cover what
        // the placement draws, so it is passed on.
        if (bar_ && bar_->get_visible())
            appendShadow(snapshot->gobj(), bar_->get_opacity());
        Gtk::Widget::snapshot_vfunc(snapshot);
        return;
    }
    auto* target = snapshot->gobj();
    double opacity = std::clamp(arrival_.value(), 0.0, 1.0);
    // `onArrival` compares later values with this one and asks for a frame only when the picture
    // would be fainter.
    drawnOpacity_ = opacity;
    if (picture_->surface) {
        // One blend of the stored pixels: an opacity node would have the
        // software renderer copy the picture twice more in every frame.
        cairo_t* cr = gtk_snapshot_append_cairo(target, &picture_->bounds);
        cairo_set_source_surface(cr, picture_->surface.get(), picture_->bounds.origin.x, picture_->bounds.origin.y);
        cairo_paint_with_alpha(cr, opacity);
        cairo_destroy(cr);
        return;
    }
    gtk_snapshot_push_opacity(target, opacity);
    gtk_snapshot_append_texture(target, picture_->texture.get(), &picture_->bounds);
    gtk_snapshot_pop(target);
}

void CommandBarPlacement::appendShadow(GtkSnapshot* target, double opacity)
{
    int width = bar_ ? bar_->get_width() : 0;
    int height = bar_ ? bar_->get_height() : 0;
    if (width <= 0 || height <= 0 || opacity <= 0)
        return;
    // This call also fills `shadow_`, which the branches below read; a node in return means it is
    // there.
    GskRenderNode* shadows = shadowNode(width, height);
    if (!shadows)
        return;
    // The shadow is made for the unscaled bar with its corner at 0, 0, so the bar's origin and
    // scale from the last allocation are applied around it.
    gtk_snapshot_save(target);
    gtk_snapshot_translate(target, &barOrigin_);
    gtk_snapshot_scale(target, float(barScale_), float(barScale_));
    if (opacity >= 1) {
        gtk_snapshot_append_node(target, shadows);
    } else if (shadow_->picture) {
        // While the panel fades in, one blend of the stored pixels at its
        // strength: an opacity node would have them copied twice more.
        graphene_rect_t bounds = fittedBounds(*shadow_->picture, shadow_->height, height);
        cairo_t* cr = gtk_snapshot_append_cairo(target, &bounds);
        paintFitted(cr, *shadow_->picture, shadow_->height, height, opacity);
        cairo_destroy(cr);
    } else {
        gtk_snapshot_push_opacity(target, opacity);
        gtk_snapshot_append_node(target, shadows);
        gtk_snapshot_pop(target);
    }
    gtk_snapshot_restore(target);
}

// The node returned is borrowed from `shadow_` or `fitted_` and may be released by the next call.
// A spring from 56 to 300 in software blurs the shadow for 300 once and fits that picture to each
// height between.
GskRenderNode* CommandBarPlacement::shadowNode(int width, int height)
{
    int scale = get_scale_factor();
    bool software = drawsInSoftware(GTK_WIDGET(gobj()));
    if (!software || height == restingHeight_ || restingHeight_ <= 0)
        return blurredShadow(width, height, scale, software);
    // The height springs: the software renderer blurs a panel shorter than
    // its corners and blur together in full, most of a frame each time, so
    // each height on the way is not blurred but the resting one's fitted.
    if (!blurredShadow(width, restingHeight_, scale, software) || !shadow_->picture)
        return nullptr;
    graphene_rect_t bounds = fittedBounds(*shadow_->picture, shadow_->height, height);
    GtkSnapshot* drawing = gtk_snapshot_new();
    cairo_t* cr = gtk_snapshot_append_cairo(drawing, &bounds);
    paintFitted(cr, *shadow_->picture, shadow_->height, height, 1);
    cairo_destroy(cr);
    fitted_.reset(gtk_snapshot_free_to_node(drawing));
    return fitted_.get();
}

GskRenderNode* CommandBarPlacement::blurredShadow(int width, int height, int scale, bool software)
{
    // One shadow is kept, and it is made anew when the size, the screen's scale or the kind of
    // renderer differs.
    if (shadow_ && shadow_->width == width && shadow_->height == height && shadow_->scale == scale
        && shadow_->software == software)
        return shadow_->node.get();
    // Emptied before the new one is made, so after a failure no shadow of the wrong size remains
    // and the next call tries again.
    shadow_.reset();
    Shadow made { width, height, scale, software, std::nullopt, nullptr };
    GskRenderNode* shadows = panelShadows(width, height);
    if (!software) {
        // A graphics card blurs them cheaply, and keeps them.
        made.node.reset(shadows);
    } else {
        // The blur is paid for once here; the node built below merely copies the stored pixels.
        made.picture = drawnPicture(shadows);
        gsk_render_node_unref(shadows);
        if (!made.picture)
            return nullptr;
        const auto& bounds = made.picture->bounds;
        GtkSnapshot* drawing = gtk_snapshot_new();
        cairo_t* cr = gtk_snapshot_append_cairo(drawing, &bounds);
        cairo_set_source_surface(cr, made.picture->surface.get(), bounds.origin.x, bounds.origin.y);
        cairo_paint(cr);
        cairo_destroy(cr);
        made.node.reset(gtk_snapshot_free_to_node(drawing));
    }
    if (!made.node)
        return nullptr;
    shadow_ = std::move(made);
    return shadow_->node.get();
}

graphene_rect_t CommandBarPlacement::fittedBounds(const Picture& picture, int blurredHeight, int height)
{
    graphene_rect_t bounds = picture.bounds;
    // The top edge stays and only the height follows the panel: a picture 400 high, blurred for a
    // panel of 300, becomes 300 high for a panel of 200.
    bounds.size.height += float(height - blurredHeight);
    return bounds;
}

// The rows above the panel's middle stay where they were blurred, those
// below move with its bottom edge, and between them the middle row, where
// the side shadows run straight, is stretched; a shorter panel loses rows
// from its middle instead.
void CommandBarPlacement::paintFitted(cairo_t* cr, const Picture& picture, int blurredHeight, int height, double alpha)
{
    const auto& bounds = picture.bounds;
    cairo_surface_t* surface = picture.surface.get();
    double left = bounds.origin.x;
    double top = bounds.origin.y;
    double right = left + bounds.size.width;
    double bottom = top + bounds.size.height;
    if (height == blurredHeight) {
        cairo_set_source_surface(cr, surface, left, top);
        cairo_paint_with_alpha(cr, alpha);
        return;
    }
    // The division is between integers, so the bands meet at a whole coordinate. Blurred at 300
    // and drawn at 200, `middle` is 100 and `shift` is -100: rows above 100 stay, and the source
    // from 200 down moves up to meet them, which leaves out rows 100 to 200.
    double middle = std::min(height, blurredHeight) / 2;
    double shift = height - blurredHeight;

    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, middle - top);
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface, left, top);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);

    // For a taller panel the lower band starts below the gap: blurred at 200 and drawn at 300, it
    // begins at 200 and rows 100 to 200 are left for the stretched one.
    double lower = middle + std::max(shift, 0.0);
    cairo_save(cr);
    cairo_rectangle(cr, left, lower, right - left, bottom + shift - lower);
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface, left, top + shift);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);

    if (shift > 0) {
        cairo_save(cr);
        cairo_rectangle(cr, left, middle, right - left, shift);
        cairo_clip(cr);
        // Puts the source's middle row, one unit high, at the new origin, where the vertical scale
        // draws it `shift` units high. The nearest filter keeps the neighbouring rows from
        // blending into it.
        cairo_translate(cr, 0, middle);
        cairo_scale(cr, 1, shift);
        cairo_set_source_surface(cr, surface, left, top - middle);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }
}

// Borrows the node, so the caller still releases it. The result is empty when the node covers
// nothing or the surface can't be created.
std::optional<CommandBarPlacement::Picture> CommandBarPlacement::drawnPicture(GskRenderNode* node) const
{
    Picture picture;
    gsk_render_node_get_bounds(node, &picture.bounds);
    // Whole pixels, so the picture lies on the screen's grid as the panel did.
    graphene_rect_round_extents(&picture.bounds, &picture.bounds);
    const auto& bounds = picture.bounds;
    if (bounds.size.width <= 0 || bounds.size.height <= 0)
        return std::nullopt;
    // Drawn at the screen's scale, so text stays as sharp as it was.
    int scale = get_scale_factor();
    picture.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(bounds.size.width) * scale,
        int(bounds.size.height) * scale));
    if (cairo_surface_status(picture.surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    // With the device scale set, drawing stays in widget units: bounds of 600 by 400 at scale 2
    // fill 1200 by 800 pixels.
    cairo_surface_set_device_scale(picture.surface.get(), scale, scale);
    cairo_t* cr = cairo_create(picture.surface.get());
    // A shadow reaches left of and above the panel, so its bounds can start below zero; this moves
    // their corner to the surface's corner.
    cairo_translate(cr, -bounds.origin.x, -bounds.origin.y);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    return picture;
}

void CommandBarPlacement::takePicture()
{
    auto* self = GTK_WIDGET(gobj());
    auto* native = gtk_widget_get_native(self);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    // On an early return `picture_` stays empty, and the snapshot draws the live bar.
    if (!bar_ || !renderer || bar_->get_width() <= 0 || bar_->get_height() <= 0)
        return;
    GtkSnapshot* drawing = gtk_snapshot_new();
    appendShadow(drawing, bar_->get_opacity());
    gtk_widget_snapshot_child(self, bar_->gobj(), drawing);
    GskRenderNode* node = gtk_snapshot_free_to_node(drawing);
    if (!node)
        return;
    if (GSK_IS_CAIRO_RENDERER(renderer)) {
        picture_ = drawnPicture(node);
        gsk_render_node_unref(node);
        return;
    }
    Picture picture;
    gsk_render_node_get_bounds(node, &picture.bounds);
    graphene_rect_round_extents(&picture.bounds, &picture.bounds);
    const auto& bounds = picture.bounds;
    int scale = get_scale_factor();
    // A rendered texture has no device scale of its own, so the node is enlarged first and the
    // viewport with it. The texture is later drawn into the unscaled bounds, which brings it back
    // to its size at full sharpness.
    GtkSnapshot* scaled = gtk_snapshot_new();
    gtk_snapshot_scale(scaled, float(scale), float(scale));
    gtk_snapshot_append_node(scaled, node);
    GskRenderNode* scaledNode = gtk_snapshot_free_to_node(scaled);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(bounds.origin.x * scale, bounds.origin.y * scale,
        bounds.size.width * scale, bounds.size.height * scale);
    picture.texture = GRef<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, scaledNode, &viewport));
    gsk_render_node_unref(scaledNode);
    gsk_render_node_unref(node);
    if (picture.texture)
        picture_ = std::move(picture);
}

} // namespace tavro
