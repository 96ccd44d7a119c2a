/*
 * Paints a bar whose width and opacity come from two springs, each asking for a redraw as its
 * value moves. Changes of the session's progress, fraud warning and loading state all lead to
 * refresh, which works out both targets afresh. snapshot_vfunc then draws whatever values the
 * springs have reached.
 */
#include "browser/LoadLine.h"

#include "design/AccessibleState.h"

#include "engine/PageSession.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

namespace tavro {

LoadLine::LoadLine(std::shared_ptr<PageSession> session, GlassFloor::RGB color)
    : Glib::ObjectBase("TavroLoadLine")
    , session_(std::move(session))
    , color_(color)
{
    add_css_class("load-line");
    // Disposed before it is destroyed: it stops following the state at once.
    disposal_ = signal_destroy().connect([this] { connections_.clear(); });
    set_valign(Gtk::Align::START);
    set_hexpand(true);
    // The line lies over the page, so clicks on it must go through.
    set_can_target(false);
    set_can_focus(false);
    setHiddenFromAccessibility(*this, true);
    // Both springs have to exist before the first refresh, which uses them unchecked.
    fraction_ = std::make_unique<SpringValue>(*this, 0.0, [this](double) { queue_draw(); });
    opacity_ = std::make_unique<SpringValue>(*this, 0.0, [this](double) { queue_draw(); });
    auto onProgress = [this] { refresh(true); };
    connections_.emplace_back(session_->progress.changed.connect(onProgress));
    connections_.emplace_back(session_->fraudWarning.changed.connect(onProgress));
    connections_.emplace_back(session_->loadingAsRead.changed.connect(onProgress));
    // Jumps straight to the current state, so a line made in the middle of a load does not animate
    // from zero.
    refresh(false);
}

LoadLine::~LoadLine() = default;

bool LoadLine::isShown(const FraudWarning& warning, bool loadingAsRead)
{
    return !warning.isUp && warning.loadingIsTrusted && loadingAsRead;
}

double LoadLine::fraction(double progress)
{
    if (progress >= 1)
        return 1;
    // A progress of 0.01 gives 0.04, 0.5 stays 0.5, and 1.2 has already returned 1.
    return std::max(progress, 0.04);
}

void LoadLine::setColor(GlassFloor::RGB color)
{
    if (color == color_)
        return;
    color_ = color;
    queue_draw();
}

void LoadLine::refresh(bool animated)
{
    bool shown = isShown(session_->fraudWarning.get(), session_->loadingAsRead.get());
    double fraction = LoadLine::fraction(session_->progress.get());
    if (!animated) {
        fraction_->jumpTo(fraction);
        opacity_->jumpTo(shown ? 1 : 0);
    } else {
        // Compared with the target, not the moving value: a refresh caused by another signal
        // leaves a running animation alone.
        if (fraction != fraction_->target())
            fraction_->animateTo(fraction, SharedAnimations::softSpring);
        // shown_ still holds the previous state here; it is updated only at the end.
        if (shown != shown_)
            opacity_->animateTo(shown ? 1 : 0, SharedAnimations::settleSpring);
    }
    shown_ = shown;
}

void LoadLine::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? height : 0;
}

void LoadLine::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // A spring can overshoot its target, so both values are clamped before drawing.
    double opacity = std::clamp(opacity_->value(), 0.0, 1.0);
    if (opacity <= 0)
        return;
    // At 800 pixels wide, the smallest fraction of 0.04 draws 32 pixels.
    double width = get_width() * std::clamp(fraction_->value(), 0.0, 1.0);
    // The space's own colour: model data, which no style sheet can know.
    GdkRGBA color { float(color_.red), float(color_.green), float(color_.blue), float(opacity) };
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gtk_snapshot_append_color(snapshot->gobj(), &color, &bounds);
}

} // namespace tavro
