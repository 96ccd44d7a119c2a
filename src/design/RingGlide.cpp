#include "design/RingGlide.h"

#include <algorithm>

namespace tavro {

RingGlide::RingGlide(Gtk::Widget& space)
    : space_(space), progress_(space, 1.0, [this](double) { space_.queue_draw(); })
{
}

std::optional<graphene_rect_t> RingGlide::frameOf(Gtk::Widget* tile) const
{
    graphene_rect_t bounds;
    if (!tile || !gtk_widget_compute_bounds(tile->gobj(), space_.gobj(), &bounds))
        return std::nullopt;
    return bounds;
}

std::optional<graphene_rect_t> RingGlide::glidingFrame() const
{
    auto to = frameOf(target_);
    if (!to || !from_)
        return to;
    graphene_rect_t between;
    graphene_rect_interpolate(&*from_, &*to, progress_.value(), &between);
    return between;
}

void RingGlide::moveTo(Gtk::Widget* target, bool glides, const SharedAnimations::Spring& spring)
{
    if (target == target_)
        return;
    // A glide taken over mid-way sets out from where the ring is now, not
    // from the tile it was leaving.
    std::optional<graphene_rect_t> from = glides ? (glides_ ? glidingFrame() : frameOf(target_)) : std::nullopt;
    left_ = glides ? nullptr : target_;
    from_ = from;
    glides_ = glides;
    target_ = target;
    // A ring that has nowhere to come from (none before, or not laid out
    // yet) simply appears.
    if (!target || (glides ? !from_ : !left_)) {
        from_.reset();
        left_ = nullptr;
        progress_.jumpTo(1.0);
        space_.queue_draw();
        return;
    }
    progress_.jumpTo(0.0);
    progress_.animateTo(1.0, spring);
}

std::vector<RingGlide::Ring> RingGlide::rings() const
{
    std::vector<Ring> shown;
    if (glides_) {
        if (auto frame = glidingFrame())
            shown.push_back({ *frame, 1.0 });
        return shown;
    }
    double in = std::clamp(progress_.value(), 0.0, 1.0);
    if (auto frame = frameOf(left_); frame && in < 1.0)
        shown.push_back({ *frame, 1.0 - in });
    if (auto frame = frameOf(target_))
        shown.push_back({ *frame, in });
    return shown;
}

} // namespace tavro
