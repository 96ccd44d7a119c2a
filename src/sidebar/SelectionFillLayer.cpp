/*
 * Lays a highlight widget under the page's list and moves it between rows. update stores the
 * page's state, steps the hand-over through selectionChanged and then decides whether the layer or
 * the row draws. While the layer draws, progress_ asks for a new allocation as it changes, in
 * which size_allocate_vfunc measures the rows again and places the fill; fade_ and lift_ ask just
 * for a redraw and set its opacity. A slide or fade that ends calls finishHandOver, which returns
 * the drawing to the row.
 */
#include "sidebar/SelectionFillLayer.h"

#include "design/ChildWidgets.h"
#include "design/ControlSurface.h"
#include "design/KitColor.h"
#include "design/ThemeShadow.h"
#include "sidebar/KeyedList.h"
#include "sidebar/SelectionFillShape.h"
#include "sidebar/SelectionLift.h"
#include "sidebar/SelectionRows.h"
#include "sidebar/SidebarDragSource.h"
#include "window/SidebarDragSession.h"

#include <gtk/gtk.h>

#include "design/AccessibleState.h"
#include <gtkmm/snapshot.h>
namespace tavro {

using Phase = SelectionFillHandOver::Phase;
using Kind = SelectionFillStep::Kind;

SelectionFillLayer::SelectionFillLayer(Gtk::Widget& content, std::shared_ptr<SelectionRows> rows)
    : content_(content)
    , rows_(std::move(rows))
    , progress_(gobj(), [this](double) { queue_allocate(); })
    , fade_(gobj(), [this](double) { queue_draw(); })
    , lift_(gobj(), [this](double) { queue_draw(); })
{
    add_css_class("selection-fill-layer");
    fill_ = Gtk::make_managed<ControlSurface>(8, KitColor::Fill::selected, ThemeShadow::lift);
    fill_->add_css_class("selection-fill");
    fill_->add_css_class(KitColor::hairlineBorder);
    fill_->set_can_target(false);
    setHiddenFromAccessibility(*fill_, true);
    fill_->set_parent(*this);
    fill_->set_child_visible(false);
    content_.set_parent(*this);
    // A progress of 1 is the resting value, matching the 1.0 the settled track is given.
    progress_.jump(1);
    fade_.jump(1);
    lift_.jump(1);
    destroyConnection_ = signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
}

SelectionFillLayer::~SelectionFillLayer()
{
    ChildWidgets::unparentChildren(*this);
}

bool SelectionFillLayer::drawRule() const
{
    if (reduceMotion_)
        return false;
    return handOver_.drawingPhase(selected_, present_, reduceMotion_) != Phase::settled;
}

void SelectionFillLayer::applyDrawRule()
{
    bool draws = drawRule();
    if (draws == drawsFill_)
        return;
    // The switch between a row's own fill and the layer's is never animated:
    // both stand at the same place when it happens.
    drawsFill_ = draws;
    // Allocation is where the fill is shown or hidden, so a change of the rule needs one.
    queue_allocate();
    drawRuleChanged.emit();
}

void SelectionFillLayer::update(const std::optional<SelectionFillKey>& selected,
    const std::set<SelectionFillKey>& present, bool reduceMotion)
{
    // selected_ starts as none, so hasRun_ makes the first update count as a move even with no
    // selection.
    bool selectionMoved = !hasRun_ || selected != selected_;
    selected_ = selected;
    // Compared before copied: the page hands over the same thousand keys at
    // each move of its selection.
    if (present != present_)
        present_ = present;
    reduceMotion_ = reduceMotion;
    if (selectionMoved) {
        hasRun_ = true;
        selectionChanged(selected);
    }
    // After the hand-over was stepped, because the rule reads its phase.
    applyDrawRule();
    applyLift(true);
    queue_allocate();
}

void SelectionFillLayer::followLift(std::shared_ptr<BrowserStore> store)
{
    store_ = std::move(store);
    liftConnection_ = SidebarDragSession::shared().dragged.changed.connect([this] { applyLift(true); });
    // The lift already in force when the store arrives is taken on without animation.
    applyLift(false);
}

void SelectionFillLayer::applyLift(bool animated)
{
    auto& dragged = SidebarDragSession::shared().dragged.get();
    bool lifted = store_ && selected_ && isSelectionLifted(dragged, selected_->id, *store_);
    // Drag changes that leave the lift as it is do not restart the spring.
    if (lifted == isLifted_)
        return;
    isLifted_ = lifted;
    lift_.moveTo(lifted ? SidebarDragSource::liftedOpacity : 1, SharedAnimations::settleSpring, animated);
}

std::optional<SelectionFillTrack::End> SelectionFillLayer::end(const std::optional<SelectionFillKey>& key) const
{
    if (!key)
        return std::nullopt;
    // A key without a recorded frame still gives an end, with an empty rectangle; no key gives no
    // end.
    auto found = drawn_.frames.find(*key);
    return SelectionFillTrack::End { key, found != drawn_.frames.end() ? found->second : SidebarRect {} };
}

void SelectionFillLayer::selectionChanged(const std::optional<SelectionFillKey>& key)
{
    // The update that moved the selection already draws the fill where the
    // track rests (the old row); the slide starts from there.
    refreshFrames();
    // The hand-over is not stepped yet, so from rest the rule already reads travelling. A resting
    // layer skips measuring in its layout, so the rectangle is taken here, or the slide would
    // start from an outdated one.
    if (drawRule()) {
        drawn_.rect = currentRect();
        drawn_.progress = progress_.value();
    }
    auto step = handOver_.select(key, present_, reduceMotion_);
    switch (step.kind) {
    case Kind::unchanged:
        break;
    case Kind::settled:
        track_ = {};
        track_.retarget(end(key), std::nullopt, 1.0);
        fadesOut_ = false;
        fade_.jump(1);
        break;
    case Kind::travel: {
        track_.retarget(end(key), drawn_.rect, drawn_.progress);
        // A new selection during a fade out brings the opacity back up while the fill slides.
        if (fadesOut_) {
            fadesOut_ = false;
            fade_.animate(1, SharedAnimations::settleSpring);
        }
        int64_t travel = step.travel;
        // The target is one past the track's start and progress is not jumped back, so a slide can
        // be redirected on its way. The captured number lets a superseded slide's end be ignored.
        progress_.animate(track_.start + 1, SharedAnimations::quickSpring, [this, travel] { finishHandOver(travel); });
        break;
    }
    case Kind::fade: {
        track_.retarget(std::nullopt, drawn_.rect, drawn_.progress);
        fadesOut_ = true;
        int64_t travel = step.travel;
        fade_.animate(0, SharedAnimations::settleSpring, [this, travel] { finishHandOver(travel); });
        break;
    }
    }
}

void SelectionFillLayer::finishHandOver(int64_t travel)
{
    // A stale number changes nothing: the newer slide or fade keeps its track and opacity.
    if (!handOver_.finish(travel))
        return;
    track_ = {};
    track_.retarget(end(handOver_.settled), std::nullopt, 1.0);
    fadesOut_ = false;
    fade_.jump(1);
    // With the phase settled, this hands the drawing back to the row.
    applyDrawRule();
    queue_allocate();
}

void SelectionFillLayer::finishAnimations()
{
    progress_.finish();
    fade_.finish();
}

void SelectionFillLayer::refreshFrames()
{
    // Only the rows the fill travels between, and the newly selected one: a
    // space holds a thousand rows, and this runs in each frame of a slide.
    std::set<SelectionFillKey> wanted;
    if (selected_)
        wanted.insert(*selected_);
    for (auto& trackEnd : { track_.from, track_.to }) {
        if (trackEnd && trackEnd->key)
            wanted.insert(*trackEnd->key);
    }
    // A row skipped below keeps its last recorded rectangle, so the track still has a place for
    // it.
    for (auto& key : wanted) {
        auto found = rows_->rows().find(key);
        if (found == rows_->rows().end())
            continue;
        Gtk::Widget* row = found->second;
        // A row on its way out no longer counts as a place for the fill.
        auto* list = dynamic_cast<KeyedList*>(row->get_parent());
        if (list && list->row(key.id) != row)
            continue;
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(row->gobj(), gobj(), &bounds))
            continue;
        double height = bounds.size.height;
        // While a row grows in or shrinks out, the fill covers just the revealed part of its
        // height.
        if (list)
            height = std::max(0.0, std::min(list->revealedHeight(*row), height));
        drawn_.frames[key] = SidebarRect { bounds.origin.x, bounds.origin.y, bounds.size.width, height };
    }
}

std::optional<SidebarRect> SelectionFillLayer::currentRect() const
{
    return track_.rect(progress_.value(), drawn_.frames);
}

std::optional<SidebarRect> SelectionFillLayer::fillRect() const
{
    return drawsFill_ ? drawn_.rect : std::nullopt;
}

Gtk::SizeRequestMode SelectionFillLayer::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void SelectionFillLayer::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    // The fill takes no part in sizing; the layer is as large as its content.
    content_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void SelectionFillLayer::size_allocate_vfunc(int width, int height, int baseline)
{
    // The content goes first, so that refreshFrames measures the rows where this layout puts them.
    content_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    if (!drawsFill_) {
        fill_->set_child_visible(false);
        return;
    }
    refreshFrames();
    drawn_.rect = currentRect();
    drawn_.progress = progress_.value();
    auto outline = drawn_.rect ? SelectionFillShape { *drawn_.rect, 0, 8 }.outline() : SidebarRect {};
    // Its border needs a pixel each side; a fill squeezed thinner draws nothing.
    bool shows = drawn_.rect && outline.width >= 2 && outline.height >= 2;
    fill_->set_child_visible(shows);
    if (!shows)
        return;
    fill_->size_allocate(Gtk::Allocation(int(std::lround(outline.x)), int(std::lround(outline.y)),
                            int(std::lround(outline.width)), int(std::lround(outline.height))),
        -1);
}

void SelectionFillLayer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    if (drawsFill_ && fill_->get_child_visible()) {
        // The clamps hold the opacity in range should a spring overshoot. At fade 0.5 and no lift
        // the fill is half opaque.
        double lift = std::clamp(lift_.value(), SidebarDragSource::liftedOpacity, 1.0);
        gtk_snapshot_push_opacity(snapshot->gobj(), std::clamp(fade_.value(), 0.0, 1.0) * lift);
        snapshot_child(*fill_, snapshot);
        gtk_snapshot_pop(snapshot->gobj());
    }
    // Drawn last so that the rows lie over the fill.
    snapshot_child(content_, snapshot);
}

} // namespace tavro
