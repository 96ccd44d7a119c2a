/*
 * Draws a scrolling child once into a render node and replays that node under clips: one middle
 * band at full opacity and nine strips at each fading end. setOverflow compares the new overflow
 * with the last and springs each changed end's strength towards 0 or 1; the springs ask for a
 * redraw, and snapshot_vfunc reads their values. opacityAt turns a strip's distance from its edge
 * and the end's strength into an opacity.
 */
#include "sidebar/ScrollEdgeFade.h"

#include "design/ChildWidgets.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>

namespace tavro {

namespace {

// Strips of two points: fine enough that the steps do not show.
constexpr int bandsPerFade = 9;

} // namespace

ScrollEdgeFade::ScrollEdgeFade(Gtk::Widget& child, double length, Gtk::Orientation axis)
    : child_(child)
    , length_(length)
    , axis_(axis)
    , top_(gobj(), [this](double) { queue_draw(); })
    , bottom_(gobj(), [this](double) { queue_draw(); })
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("scroll-edge-fade");
    child_.set_parent(*this);
    // Both start unfaded, in step with the default overflow_, since setOverflow moves an end only
    // when its flag differs.
    top_.jump(0);
    bottom_.jump(0);
    destroyConnection_ = signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
}

ScrollEdgeFade::~ScrollEdgeFade()
{
    ChildWidgets::unparentChildren(*this);
}

// At strength 1, 9 points into an 18 point fade gives 0.5; at strength 0.5 it gives 0.75. A length
// of 0 counts as past the fade and gives 1.
double ScrollEdgeFade::opacityAt(double distance, double length, double strength)
{
    double along = length > 0 ? std::clamp(distance / length, 0.0, 1.0) : 1.0;
    return (1 - strength) + strength * along;
}

void ScrollEdgeFade::setOverflow(ScrollOverflow overflow, bool animated)
{
    if (overflow == overflow_)
        return;
    if (overflow.top != overflow_.top)
        top_.moveTo(overflow.top ? 1 : 0, SharedAnimations::settleSpring, animated);
    if (overflow.bottom != overflow_.bottom)
        bottom_.moveTo(overflow.bottom ? 1 : 0, SharedAnimations::settleSpring, animated);
    overflow_ = overflow;
}

void ScrollEdgeFade::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double top = std::clamp(top_.value(), 0.0, 1.0);
    double bottom = std::clamp(bottom_.value(), 0.0, 1.0);
    // With no visible fade the child is drawn directly, without strips or clips.
    if (top < 0.005 && bottom < 0.005) {
        snapshot_child(child_, snapshot);
        return;
    }
    GtkSnapshot* inner = gtk_snapshot_new();
    gtk_widget_snapshot_child(gobj(), child_.gobj(), inner);
    GskRenderNode* node = gtk_snapshot_free_to_node(inner);
    if (!node)
        return;
    GtkSnapshot* raw = snapshot->gobj();
    bool horizontal = axis_ == Gtk::Orientation::HORIZONTAL;
    float along = float(horizontal ? get_width() : get_height());
    float across = float(horizontal ? get_height() : get_width());
    // At most half the length, so that the two fades of a short list meet without overlapping.
    float fadeLength = float(std::min(length_, along / 2.0));
    float topLength = top >= 0.005 ? fadeLength : 0;
    float bottomLength = bottom >= 0.005 ? fadeLength : 0;
    // A span along the axis, `acrossStart` … + `acrossSize` across it.
    auto span = [horizontal](float start, float size, float acrossStart, float acrossSize) {
        return horizontal ? GRAPHENE_RECT_INIT(start, acrossStart, size, acrossSize)
                          : GRAPHENE_RECT_INIT(acrossStart, start, acrossSize, size);
    };

    auto drawBand = [&](float start, float bandLength, double opacity) {
        if (bandLength <= 0)
            return;
        graphene_rect_t band = span(start, bandLength, 0, across);
        gtk_snapshot_push_clip(raw, &band);
        // The pop below repeats this test so that each push has its pop.
        if (opacity < 0.999)
            gtk_snapshot_push_opacity(raw, opacity);
        gtk_snapshot_append_node(raw, node);
        if (opacity < 0.999)
            gtk_snapshot_pop(raw);
        gtk_snapshot_pop(raw);
    };
    // Content may draw beyond the list's sides (shadows): the middle band
    // keeps the full breadth of what was drawn.
    graphene_rect_t drawn;
    gsk_render_node_get_bounds(node, &drawn);
    graphene_rect_t middle = span(topLength, std::max(along - topLength - bottomLength, 0.0f),
        horizontal ? drawn.origin.y : drawn.origin.x, horizontal ? drawn.size.height : drawn.size.width);
    gtk_snapshot_push_clip(raw, &middle);
    gtk_snapshot_append_node(raw, node);
    gtk_snapshot_pop(raw);
    float step = fadeLength / bandsPerFade;
    for (int band = 0; band < bandsPerFade; ++band) {
        double centre = (band + 0.5) * step;
        if (topLength > 0)
            drawBand(band * step, step, opacityAt(centre, fadeLength, top));
        // Counted inwards from the far edge, so one centre distance serves both ends: with 300
        // points and a step of 2, band 0 covers 298 … 300.
        if (bottomLength > 0)
            drawBand(along - (band + 1) * step, step, opacityAt(centre, fadeLength, bottom));
    }
    // Each append took its own reference; this gives back the one from gtk_snapshot_free_to_node.
    gsk_render_node_unref(node);
}

} // namespace tavro
