/*
 * Draws a faint full circle and over it up to three layers: the arc of a known share, a circling
 * arc and a dashed ring. Each layer has its own opacity, so setLook() cross-fades from one kind to
 * another by sending one opacity to 1 and the others to 0. A separate endless animation turns the
 * circling arc and runs only while that arc can be seen. Each value that changes queues a redraw,
 * and snapshot_vfunc() reads them all afresh.
 */
#include "sidebar/ProgressRing.h"

#include "design/AccessibleState.h"
#include "design/Springs.h"

#include <gtkmm/snapshot.h>

#include <algorithm>
#include <numbers>

namespace tavro {

namespace {

constexpr double stillOpacity = 0.45;
constexpr double dash = 3;

GdkRGBA hairlineOf(Gtk::Widget& widget)
{
    // White at nine percent stands in when the style does not define the named colour.
    GdkRGBA color { 1, 1, 1, 0.09f };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), "kit_hairline", &color))
        color = GdkRGBA { 1, 1, 1, 0.09f };
    G_GNUC_END_IGNORE_DEPRECATIONS
    return color;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// The opacity multiplies the colour's own alpha, so a translucent tint stays translucent at full
// opacity.
void setSource(cairo_t* cr, const GdkRGBA& color, double opacity)
{
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * opacity);
}

} // namespace

// The opacities start as a fresh ProgressLook does, with the still ring shown and the others
// hidden.
ProgressRing::ProgressRing()
    : fraction_(*this, 0, [this](double) { queue_draw(); })
    , fractionOpacity_(*this, 0, [this](double) { queue_draw(); })
    , travellingOpacity_(*this, 0, [this](double value) {
        // When the look leaves travelling, the arc is still visible and must keep turning; its
        // opacity reaching zero is what finally stops the spin.
        if (value <= 0)
            followSpin();
        queue_draw();
    })
    , stillOpacity_(*this, 1, [this](double) { queue_draw(); })
{
    add_css_class("progress-ring");
    // Tinted like the window: the ring's own colour is the tint.
    add_css_class("library-tint");
    set_can_target(false);
    setHiddenFromAccessibility(*this, true);
    // An unmapped ring runs no animation; mapping it again resumes the spin if the look still
    // calls for it.
    signal_map().connect([this] { followSpin(); });
    signal_unmap().connect([this] { stopSpinning(); });
}

ProgressRing::~ProgressRing()
{
    // The animation holds a bare pointer to this ring, so it must not outlive it.
    stopSpinning();
}

void ProgressRing::setLook(const ProgressLook& look, bool animated)
{
    bool kindChanged = look.kind != look_.kind;
    look_ = look;
    // Other looks leave the share untouched, so its arc keeps its length while it fades out.
    if (look.kind == ProgressLook::Kind::fraction) {
        double target = std::clamp(look.fraction, 0.0, 1.0);
        // A share that appears after an unknown one starts where it is.
        if (animated && !kindChanged)
            fraction_.animateTo(target, SharedAnimations::softSpring);
        else
            fraction_.jumpTo(target);
    }
    auto follow = [&](SpringValue& opacity, ProgressLook::Kind kind) {
        double target = look.kind == kind ? 1 : 0;
        if (animated)
            opacity.animateTo(target, SharedAnimations::settleSpring);
        else
            opacity.jumpTo(target);
    };
    // All three are set each time, so a change in the middle of a fade still ends with just one
    // layer visible.
    follow(fractionOpacity_, ProgressLook::Kind::fraction);
    follow(travellingOpacity_, ProgressLook::Kind::travelling);
    follow(stillOpacity_, ProgressLook::Kind::still);
    followSpin();
    queue_draw();
}

bool ProgressRing::isSpinning() const
{
    return spin_ && adw_animation_get_state(spin_.get()) == ADW_ANIMATION_PLAYING;
}

void ProgressRing::followSpin()
{
    // The arc circles while it is shown: from the moment the look turns
    // travelling until it has faded out.
    bool shown = get_mapped() && (look_.kind == ProgressLook::Kind::travelling || travellingOpacity_.value() > 0);
    // spin_ is set exactly while the arc should turn, which makes repeated calls harmless: a
    // running spin is not started over.
    if (shown && !spin_)
        startSpinning();
    else if (!shown && spin_)
        stopSpinning();
}

void ProgressRing::startSpinning()
{
    // Each new arc starts again from the top.
    angle_ = 0;
    // The value is in degrees from the top, one full turn from 0 to 360.
    spin_ = makeTimedAnimation(*this, SharedAnimations::spinForever, 0, 360,
        adw_callback_animation_target_new(&ProgressRing::onSpinValue, this, nullptr));
    adw_animation_play(spin_.get());
}

void ProgressRing::stopSpinning()
{
    if (!spin_)
        return;
    // The target calls back into this ring: cut it loose before letting go.
    GRef<AdwAnimation> spin = std::move(spin_);
    adw_animation_pause(spin.get());
    angle_ = 0;
}

void ProgressRing::onSpinValue(double value, gpointer self)
{
    auto* ring = static_cast<ProgressRing*>(self);
    ring->angle_ = value;
    ring->queue_draw();
}

void ProgressRing::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimum = natural = int(side);
    minimumBaseline = naturalBaseline = -1;
}

void ProgressRing::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double width = get_width();
    double height = get_height();
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &area);
    double cx = width / 2;
    double cy = height / 2;
    // The stroke stays inside the frame.
    double radius = std::min(width, height) / 2 - lineWidth / 2;
    cairo_set_line_width(cr, lineWidth);

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    setSource(cr, hairlineOf(*this), 1);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Gdk::RGBA styled = get_style_context()->get_color();
    G_GNUC_END_IGNORE_DEPRECATIONS
    GdkRGBA tint = *styled.gobj();

    // Arcs start at the top and grow clockwise.
    double top = radians(-90);
    double fraction = std::clamp(fraction_.value(), 0.0, 1.0);
    // A share of zero is skipped because round caps can leave a dot even on an arc without length.
    if (fractionOpacity_.value() > 0 && fraction > 0) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setSource(cr, tint, fractionOpacity_.value());
        // A share of 0.25 runs from -90 to 0 degrees, from the top to the right-hand side.
        cairo_arc(cr, cx, cy, radius, top, top + 2 * std::numbers::pi * fraction);
        cairo_stroke(cr);
    }
    if (travellingOpacity_.value() > 0) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setSource(cr, tint, travellingOpacity_.value());
        // The arc is a third of the circle long: at an angle of 90 it runs from 0 to 120 degrees.
        double start = top + radians(angle_);
        cairo_arc(cr, cx, cy, radius, start, start + 2 * std::numbers::pi / 3);
        cairo_stroke(cr);
    }
    if (stillOpacity_.value() > 0) {
        // Flat ends, as round caps would reach into the short spaces between the dashes.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        setSource(cr, tint, stillOpacity * stillOpacity_.value());
        const double dashes[] = { dash, dash };
        // The dash pattern stays set on the context, so this layer is drawn last; a stroke after
        // it would be dashed too.
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_arc(cr, cx, cy, radius, top, top + 2 * std::numbers::pi);
        cairo_stroke(cr);
    }
    // The context belongs to the caller, and releasing it completes the drawing for the snapshot.
    cairo_destroy(cr);
}

} // namespace tavro
