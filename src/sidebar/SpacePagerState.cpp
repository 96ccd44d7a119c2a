#include "sidebar/SpacePagerState.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavro {

int nearestInteger(double x)
{
    // std::round takes halves away from zero.
    return int(std::round(x));
}

int nearestPage(int count, double position)
{
    if (!std::isfinite(position) || count < 1)
        return 0;
    return nearestInteger(std::clamp(position, 0.0, double(count - 1)));
}

double OneSpacePerSwipe::restingOffset(double proposedX, double visibleWidth, double contentWidth, double velocityX) const
{
    double w = visibleWidth;
    if (!(w > 0))
        return proposedX;
    int n = nearestInteger(contentWidth / w);
    if (n < 1)
        return proposedX;
    int page = 0;
    if (startPage && switchedTo) {
        page = std::clamp(*switchedTo, 0, n - 1);
    } else {
        double p = proposedX / w;
        if (!std::isfinite(p)) {
            page = startPage && *startPage > 0 ? std::min(*startPage, n - 1) : 0;
        } else {
            // The upper bound is n, not n - 1: a drag past the last page still
            // rounds back onto it below.
            p = std::clamp(p, -1.0, double(n));
            if (!startPage) {
                page = nearestInteger(p);
            } else {
                double velocity = velocityX / w;
                if (std::isfinite(velocity) && std::abs(velocity) >= 1)
                    page = velocity > 0 ? int(std::floor(p)) + 1 : int(std::ceil(p)) - 1;
                else
                    page = nearestInteger(p);
                int start = std::clamp(*startPage, 0, n - 1);
                page = std::clamp(page, start - 1, start + 1);
            }
        }
    }
    page = std::clamp(page, 0, n - 1);
    return w * page;
}

SpacePagerState::SpacePagerState(SpacePagerHost& host, std::vector<Uuid> ids, bool reduceMotion)
    : host_(host)
    , ids_(std::move(ids))
    , reduceMotion_(reduceMotion)
{
}

std::optional<int> SpacePagerState::index(const Uuid& id) const
{
    auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end())
        return std::nullopt;
    return int(found - ids_.begin());
}

int SpacePagerState::initialPage() const
{
    return index(host_.currentSpaceID()).value_or(0);
}

void SpacePagerState::positionChanged(double position)
{
    pagePosition_ = position;
    if (isSwiping_)
        host_.showBlend(position);
}

void SpacePagerState::pageCountChanged(int pages)
{
    pages_ = pages;
    takeLayoutStep();
}

void SpacePagerState::phaseChanged(ScrollPhase from, ScrollPhase to)
{
    auto isFinger = [](ScrollPhase phase) { return phase == ScrollPhase::tracking || phase == ScrollPhase::interacting; };
    if (isFinger(to)) {
        if (!isSwiping_)
            swipeStartSpaceID_ = host_.currentSpaceID();
        // A new touch during deceleration counts from where the pages are now.
        if (!isFinger(from))
            swipeStartPage_ = nearestPage(int(ids_.size()), pagePosition_);
        isSwiping_ = true;
        host_.showBlend(pagePosition_);
    } else if (to == ScrollPhase::idle) {
        swipeStartPage_ = std::nullopt;
        if (isSwiping_)
            endSwipe();
    }
}

bool SpacePagerState::idsChanged(std::vector<Uuid> ids)
{
    bool reorder = ids != ids_ && ids.size() == ids_.size()
        && std::set<Uuid>(ids.begin(), ids.end()) == std::set<Uuid>(ids_.begin(), ids_.end());
    ids_ = std::move(ids);
    takeLayoutStep();
    return reorder;
}

void SpacePagerState::widthChanged()
{
    pending_ = std::nullopt;
    settle();
}

void SpacePagerState::currentSpaceChanged(const Uuid& from, const Uuid& to)
{
    // A change during a swipe is reconciled when the swipe ends.
    if (!isSwiping_ && !isShowing(to))
        performSwitch(from, to);
}

void SpacePagerState::setReduceMotion(bool reduceMotion)
{
    reduceMotion_ = reduceMotion;
}

std::optional<int> SpacePagerState::switchedToPage() const
{
    if (!isSwiping_ || !swipeStartSpaceID_)
        return std::nullopt;
    auto current = host_.currentSpaceID();
    if (*swipeStartSpaceID_ == current)
        return std::nullopt;
    return index(current);
}

bool SpacePagerState::isShowing(const Uuid& id) const
{
    auto i = index(id);
    return i && std::abs(pagePosition_ - *i) < 0.001;
}

SpacePagerState::LayoutStep SpacePagerState::chooseLayoutStep() const
{
    auto current = host_.currentSpaceID();
    if (!pending_ || pending_->to != current)
        return { StepKind::settle, {}, {} };
    auto i = index(current);
    if (isSwiping_ || !i || *i >= pages_)
        return { StepKind::wait, {}, {} };
    return { reduceMotion_ ? StepKind::crossFade : StepKind::slide, pending_->from, current };
}

void SpacePagerState::takeLayoutStep()
{
    auto step = chooseLayoutStep();
    switch (step.kind) {
    case StepKind::slide:
    case StepKind::crossFade:
        performSwitch(step.from, step.to);
        break;
    case StepKind::wait:
        break;
    case StepKind::settle:
        pending_ = std::nullopt;
        settle();
        break;
    }
}

void SpacePagerState::performSwitch(const Uuid& from, const Uuid& to)
{
    auto before = pending_;
    pending_ = std::nullopt;
    auto i = index(to);
    if (!i || *i >= pages_) {
        // Nothing moves until the page exists; keeping the earliest origin
        // keeps the page that is still on screen.
        if (!reduceMotion_)
            jump_ = std::nullopt;
        pending_ = PendingSwitch { before ? before->from : from, to };
        return;
    }
    if (!reduceMotion_) {
        jump_ = Jump { to, to };
        host_.scrollToPage(*i, true, to);
        return;
    }
    Jump fade { to, to };
    if (jump_) {
        // A cross-fade is already under way: jump to the newest page and fade
        // to it from whatever shows.
        host_.scrollToPage(*i, false, to);
        jump_ = fade;
        host_.showJump(true);
        return;
    }
    // Under Reduce Motion every page is drawn in place, so the instant scroll
    // is invisible; the old page holds for one turn, then fades out.
    Jump hold { to, from };
    jump_ = hold;
    host_.scrollToPage(*i, false, to);
    host_.showJump(false);
    host_.runOnNextTurn([this, hold, fade] {
        if (jump_ != hold)
            return;
        jump_ = fade;
        host_.showJump(true);
    });
}

void SpacePagerState::slideCompleted(const Uuid& to)
{
    // A later switch took over when the jump shows another space.
    if (!jump_ || jump_->shows != to)
        return;
    jump_ = std::nullopt;
    settle();
}

void SpacePagerState::fadeCompleted(const Jump& fade)
{
    // A completion of a fade that a newer one replaced leaves it alone.
    if (jump_ != fade)
        return;
    jump_ = std::nullopt;
    host_.showJump(false);
}

void SpacePagerState::settle()
{
    if (isSwiping_ || (jump_ && !reduceMotion_))
        return;
    auto current = host_.currentSpaceID();
    auto i = index(current);
    if (i && *i < pages_)
        host_.scrollToPage(*i, false, current);
}

void SpacePagerState::endSwipe()
{
    isSwiping_ = false;
    pending_ = std::nullopt;
    auto start = swipeStartSpaceID_;
    swipeStartSpaceID_ = std::nullopt;
    if (ids_.empty()) {
        host_.showBlend(std::nullopt);
        return;
    }
    int landedIndex = std::clamp(nearestInteger(pagePosition_), 0, int(ids_.size()) - 1);
    Uuid landed = ids_[landedIndex];
    Uuid current = host_.currentSpaceID();
    // When something else changed the space during the swipe, the swipe
    // must not switch a second time.
    std::optional<Uuid> target;
    if (landed != current && (!start || *start == current))
        target = landed;
    host_.showBlend(std::nullopt);
    if (target && !host_.isWindowClosed())
        host_.switchToSpace(*target);
    if (target || landed == current)
        settle();
    else
        performSwitch(landed, current);
}

double SpacePagerState::pageOpacity(const Uuid& id) const
{
    if (!reduceMotion_)
        return 1;
    if (jump_)
        return id == jump_->shows ? 1 : 0;
    auto i = index(id);
    if (!i)
        return 0;
    return std::max(0.0, 1 - std::abs(*i - pagePosition_));
}

bool SpacePagerState::pageTakesInput(const Uuid& id) const
{
    return !reduceMotion_ || id == host_.currentSpaceID();
}

} // namespace tavro
