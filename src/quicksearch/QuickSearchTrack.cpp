#include "quicksearch/QuickSearchTrack.h"

#include "design/Springs.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace tavro {

namespace {

GdkRGBA hairlineOf(Gtk::Widget& widget)
{
    GdkRGBA color { 1, 1, 1, 0.09f };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), "kit_hairline", &color))
        color = GdkRGBA { 1, 1, 1, 0.09f };
    G_GNUC_END_IGNORE_DEPRECATIONS
    return color;
}

GdkRGBA rgba(const GlassFloor::RGB& rgb, double alpha)
{
    return { float(rgb.red), float(rgb.green), float(rgb.blue), float(alpha) };
}

// The glint's gradient, clear at both ends and the full tint in the middle,
// across `bounds` from left to right.
void appendGlintGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, const GlassFloor::RGB& tint, double alpha)
{
    const GskColorStop stops[] = {
        { 0, rgba(tint, 0) },
        { 0.5, rgba(tint, alpha) },
        { 1, rgba(tint, 0) },
    };
    graphene_point_t start = GRAPHENE_POINT_INIT(bounds.origin.x, 0);
    graphene_point_t end = GRAPHENE_POINT_INIT(bounds.origin.x + bounds.size.width, 0);
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, stops, G_N_ELEMENTS(stops));
}

} // namespace

QuickSearchTrack::QuickSearchTrack()
    : loadingOpacity_(*this, 0, [this](double) {
        followSweep();
        queue_draw();
    })
{
    add_css_class("quick-search-track");
    set_hexpand(true);
    set_can_target(false);
    set_can_focus(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

QuickSearchTrack::~QuickSearchTrack()
{
    stopSweeping();
}

void QuickSearchTrack::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    loadingOpacity_.animateTo(loading ? 1 : 0, SharedAnimations::settleSpring);
    followSweep();
    queue_draw();
}

void QuickSearchTrack::setTint(const GlassFloor::RGB& tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    queue_draw();
}

bool QuickSearchTrack::isSweeping() const
{
    return sweep_ && adw_animation_get_state(sweep_.get()) == ADW_ANIMATION_PLAYING;
}

void QuickSearchTrack::on_map()
{
    Gtk::Widget::on_map();
    followSweep();
}

void QuickSearchTrack::on_unmap()
{
    stopSweeping();
    Gtk::Widget::on_unmap();
}

// The glint sweeps while it shows: from the moment loading starts until it
// has faded out after loading ended; under Reduce Motion a still line shows
// instead.
void QuickSearchTrack::followSweep()
{
    bool shown = get_mapped() && !reduceMotion(*this) && (loading_ || loadingOpacity_.value() > 0);
    if (shown && !sweep_)
        startSweeping();
    else if (!shown && sweep_)
        stopSweeping();
}

void QuickSearchTrack::startSweeping()
{
    // Each new glint starts outside the left end.
    progress_ = 0;
    sweep_ = makeTimedAnimation(*this, SharedAnimations::spinForever, 0, 1,
        adw_callback_animation_target_new(&QuickSearchTrack::onSweepValue, this, nullptr));
    adw_animation_play(sweep_.get());
}

void QuickSearchTrack::stopSweeping()
{
    if (!sweep_)
        return;
    // The target calls back into this track: cut it loose before letting go.
    GRef<AdwAnimation> sweep = std::move(sweep_);
    adw_animation_pause(sweep.get());
    progress_ = 0;
}

void QuickSearchTrack::onSweepValue(double value, gpointer self)
{
    auto* track = static_cast<QuickSearchTrack*>(self);
    track->progress_ = value;
    track->queue_draw();
}

void QuickSearchTrack::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? 1 : 0;
    minimumBaseline = naturalBaseline = -1;
}

void QuickSearchTrack::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& gtkmmSnapshot)
{
    GtkSnapshot* snapshot = gtkmmSnapshot->gobj();
    auto width = float(get_width());
    graphene_rect_t line = GRAPHENE_RECT_INIT(0, 0, width, 1);
    GdkRGBA hairline = hairlineOf(*this);
    gtk_snapshot_append_color(snapshot, &hairline, &line);

    double opacity = loadingOpacity_.value();
    if (opacity <= 0)
        return;
    // The glow shows above and below the line, never beyond its ends.
    graphene_rect_t mask = GRAPHENE_RECT_INIT(0, -float(glowReach), width, float(2 * glowReach + 1));
    gtk_snapshot_push_clip(snapshot, &mask);
    gtk_snapshot_push_opacity(snapshot, std::min(opacity, 1.0));
    if (sweep_) {
        drawGlint(snapshot, width);
    } else {
        GdkRGBA still = rgba(tint_, stillLineOpacity);
        gtk_snapshot_append_color(snapshot, &still, &line);
    }
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
}

void QuickSearchTrack::drawGlint(GtkSnapshot* snapshot, double width) const
{
    auto left = float(glintOffset(progress_, width));
    // The glow: an ellipse of the glint's length, 8 points high, softened.
    graphene_rect_t glow = GRAPHENE_RECT_INIT(left, -3.5f, float(glowLength), 8);
    GskRoundedRect ellipse;
    gsk_rounded_rect_init_from_rect(&ellipse, &glow, 0);
    for (auto& corner : ellipse.corner)
        corner = GRAPHENE_SIZE_INIT(float(glowLength / 2), 4);
    gtk_snapshot_push_blur(snapshot, 4);
    gtk_snapshot_push_rounded_clip(snapshot, &ellipse);
    appendGlintGradient(snapshot, glow, tint_, 0.35);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);

    // The core: a capsule 2 points high, centred in the glow.
    graphene_rect_t core = GRAPHENE_RECT_INIT(left + float((glowLength - coreLength) / 2), -0.5f, float(coreLength), 2);
    GskRoundedRect capsule;
    gsk_rounded_rect_init_from_rect(&capsule, &core, 1);
    gtk_snapshot_push_rounded_clip(snapshot, &capsule);
    appendGlintGradient(snapshot, core, tint_, 1);
    gtk_snapshot_pop(snapshot);
}

} // namespace tavro
