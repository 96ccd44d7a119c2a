/*
 * Paints a capsule-shaped track with three faces over it: a filled share, a travelling segment and
 * a dashed line. Each face has its own spring-driven opacity, so a change of look fades one out
 * while another fades in. setLook sets the springs' targets, their callbacks queue redraws, and
 * snapshot_vfunc paints from the values of that moment. The segment's position comes from a
 * separate endless animation, which followTravel starts and stops as the face and the widget show
 * or hide.
 */
#include "library/LibraryDownloadProgressBar.h"

#include "design/AccessibleState.h"
#include "design/Springs.h"

#include <gtkmm/snapshot.h>

#include <algorithm>
#include <numbers>

namespace tavro {

namespace {

// The dashed line's full strength, multiplied by its fade: halfway in, it is drawn at 0.225 of the
// tint's alpha.
constexpr double stillOpacity = 0.45;
constexpr double dash = 3;

// Looked up by name at each draw, so a changed style shows with the next frame; a style without
// that colour gets a faint white.
GdkRGBA hairlineOf(Gtk::Widget& widget)
{
    GdkRGBA color { 1, 1, 1, 0.09f };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), "kit_hairline", &color))
        color = GdkRGBA { 1, 1, 1, 0.09f };
    G_GNUC_END_IGNORE_DEPRECATIONS
    return color;
}

void setSource(cairo_t* cr, const GdkRGBA& color, double opacity)
{
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * opacity);
}

// A capsule from x over the width, as high as the bar.
void capsule(cairo_t* cr, double x, double w, double h)
{
    // Half the height, unless the shape is narrower than it is high: 96 by 4 gives a radius of 2,
    // while a width of 2 gives 1, so the two arcs never cross.
    double r = std::min(h / 2, w / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, h / 2, r, -std::numbers::pi / 2, std::numbers::pi / 2);
    cairo_arc(cr, x + r, h / 2, r, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

} // namespace

LibraryDownloadProgressBar::LibraryDownloadProgressBar()
    : Glib::ObjectBase("TavroLibraryDownloadProgressBar")
    , fraction_(*this, 0, [this](double) { queue_draw(); })
    , fractionOpacity_(*this, 0, [this](double) { queue_draw(); })
    , travellingOpacity_(*this, 0, [this](double value) {
        // The fade-out is over, so the segment can stop moving; without this the animation would
        // run on unseen.
        if (value <= 0)
            followTravel();
        queue_draw();
    })
    , stillOpacity_(*this, 1, [this](double) { queue_draw(); })
{
    add_css_class("library-download-bar");
    add_css_class("library-tint");
    set_can_target(false);
    set_valign(Gtk::Align::CENTER);
    setHiddenFromAccessibility(*this, true);
    // A look set before the bar is on screen starts no animation, so mapping has to catch up.
    signal_map().connect([this] { followTravel(); });
    signal_unmap().connect([this] { stopTravelling(); });
}

LibraryDownloadProgressBar::~LibraryDownloadProgressBar()
{
    // The animation's callback holds a plain pointer to this bar.
    stopTravelling();
}

void LibraryDownloadProgressBar::setLook(const DownloadBarLook& look, bool animated)
{
    // Read before look_ is replaced.
    bool kindChanged = look.kind != look_.kind;
    look_ = look;
    if (look.kind == DownloadBarLook::Kind::fraction) {
        double target = std::clamp(look.fraction, 0.0, 1.0);
        // The share grows only from another share. Coming from the travelling look, a 0.6 is there
        // at full width while it fades in, instead of growing from an outdated value. The other
        // looks leave fraction_ alone, so a fading fill keeps its width.
        if (animated && !kindChanged)
            fraction_.animateTo(target, SharedAnimations::softSpring);
        else
            fraction_.jumpTo(target);
    }
    // Called for all three faces, so exactly one heads for 1 and the others for 0.
    auto follow = [&](SpringValue& opacity, DownloadBarLook::Kind kind) {
        double target = look.kind == kind ? 1 : 0;
        if (animated)
            opacity.animateTo(target, SharedAnimations::settleSpring);
        else
            opacity.jumpTo(target);
    };
    follow(fractionOpacity_, DownloadBarLook::Kind::fraction);
    follow(travellingOpacity_, DownloadBarLook::Kind::travelling);
    follow(stillOpacity_, DownloadBarLook::Kind::still);
    followTravel();
    queue_draw();
}

// A share of 0.5 gives 48; 0.01 would give 0.96 and is raised to 4, as is a share of 0. The fill
// still counts while it fades out after a change of look.
double LibraryDownloadProgressBar::drawnFillWidth() const
{
    if (look_.kind != DownloadBarLook::Kind::fraction && fractionOpacity_.value() <= 0)
        return 0;
    return std::max(width * std::clamp(fraction_.value(), 0.0, 1.0), minimumFill);
}

bool LibraryDownloadProgressBar::isTravelling() const
{
    return travel_ && adw_animation_get_state(travel_.get()) == ADW_ANIMATION_PLAYING;
}

void LibraryDownloadProgressBar::followTravel()
{
    // The segment moves while it shows: from the moment the look turns
    // travelling until it has faded out.
    bool shown = get_mapped()
        && (look_.kind == DownloadBarLook::Kind::travelling || travellingOpacity_.value() > 0);
    if (shown && !travel_)
        startTravelling();
    else if (!shown && travel_)
        stopTravelling();
}

void LibraryDownloadProgressBar::startTravelling()
{
    // Each new segment enters again from just outside the left edge.
    double length = width / 3;
    segmentOffset_ = -length;
    // Runs from −32 to 96 for a segment 32 long: it starts just outside the left edge and ends
    // just past the right one, so the jump back at each repeat is not seen.
    travel_ = makeTimedAnimation(*this, SharedAnimations::spinForever, -length, width,
        adw_callback_animation_target_new(&LibraryDownloadProgressBar::onTravelValue, this, nullptr));
    adw_animation_play(travel_.get());
}

void LibraryDownloadProgressBar::stopTravelling()
{
    if (!travel_)
        return;
    // travel_ is empty before the pause, so isTravelling and followTravel already see no
    // animation; the local reference keeps it alive until it is paused.
    GRef<AdwAnimation> travel = std::move(travel_);
    adw_animation_pause(travel.get());
    segmentOffset_ = -width / 3;
}

void LibraryDownloadProgressBar::onTravelValue(double value, gpointer self)
{
    auto* bar = static_cast<LibraryDownloadProgressBar*>(self);
    bar->segmentOffset_ = value;
    bar->queue_draw();
}

void LibraryDownloadProgressBar::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = int(orientation == Gtk::Orientation::HORIZONTAL ? width : height);
    // −1 tells GTK that there is no baseline.
    minimumBaseline = naturalBaseline = -1;
}

void LibraryDownloadProgressBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double w = get_width();
    double h = get_height();
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &area);
    // Nothing shows outside the bar's capsule.
    capsule(cr, 0, w, h);
    // Also cuts the travelling segment where it enters and leaves.
    cairo_clip(cr);
    setSource(cr, hairlineOf(*this), 1);
    cairo_paint(cr);

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Gdk::RGBA styled = get_style_context()->get_color();
    G_GNUC_END_IGNORE_DEPRECATIONS
    GdkRGBA tint = *styled.gobj();

    if (fractionOpacity_.value() > 0) {
        double fill = std::max(w * std::clamp(fraction_.value(), 0.0, 1.0), minimumFill);
        setSource(cr, tint, fractionOpacity_.value());
        // A bar drawn narrower than the 4-point stub is filled to its own width.
        capsule(cr, 0, std::min(fill, w), h);
        cairo_fill(cr);
    }
    if (travellingOpacity_.value() > 0) {
        double length = w / 3;
        // The animation runs over the bar's nominal width; scale to the drawn one.
        double x = segmentOffset_ * (w / width);
        setSource(cr, tint, travellingOpacity_.value());
        capsule(cr, x, length, h);
        cairo_fill(cr);
    }
    if (stillOpacity_.value() > 0) {
        setSource(cr, tint, stillOpacity * stillOpacity_.value());
        // As thick as the bar is high, so each dash fills its full height; 3 on and 3 off make 16
        // dashes over 96 points.
        cairo_set_line_width(cr, h);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, 10);
        const double dashes[] = { dash, dash };
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_move_to(cr, 0, h / 2);
        cairo_line_to(cr, w, h / 2);
        cairo_stroke(cr);
    }
    // Finishes the drawing and gives back the context that the snapshot handed over.
    cairo_destroy(cr);
}

} // namespace tavro
