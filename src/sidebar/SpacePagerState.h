// The decisions of the space pager, apart from any widget: where a swipe may
// come to rest, which space it switches to when it does, and how the pager
// follows every other change of the window's current space (a slide, a
// cross-fade under Reduce Motion, or a wait for a page not laid out yet).
// The pager widget feeds it positions, scroll phases, page counts and space
// lists, and carries out what it asks through `SpacePagerHost`.
#pragma once

#include "platform/Uuid.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavro {

// The integer nearest to x, halves going away from zero.
int nearestInteger(double x);

// The page nearest a fractional page position among `count` pages.
int nearestPage(int count, double position);

// The resting place of a finger gesture, as a content offset: at most one
// page from the page where the touch began (`startPage`), or the current
// space's page (`switchedTo`) when something else changed the space during
// the swipe.
struct OneSpacePerSwipe {
    std::optional<int> startPage;
    std::optional<int> switchedTo;

    double restingOffset(double proposedX, double visibleWidth, double contentWidth, double velocityX) const;
};

enum class ScrollPhase { idle, tracking, interacting, decelerating, animating };

// What the pager widget does for the state: it moves the pages, tints the
// window and switches its space.
class SpacePagerHost {
public:
    virtual ~SpacePagerHost() = default;
    virtual Uuid currentSpaceID() const = 0;
    virtual bool isWindowClosed() const = 0;
    // Makes the space current, remembered, inside the quick spring.
    virtual void switchToSpace(const Uuid&) = 0;
    // The swipe tint at a page position; none ends it inside the quick spring.
    virtual void showBlend(std::optional<double> position) = 0;
    // Moves to a page at once, or with the quick spring; a finished slide
    // calls `SpacePagerState::slideCompleted` with `to`.
    virtual void scrollToPage(int index, bool animated, const Uuid& to) = 0;
    // The page to show changed under Reduce Motion: an animated change
    // calls `SpacePagerState::fadeCompleted` with the jump it showed when it
    // is over.
    virtual void showJump(bool animated) = 0;
    // Runs `work` on the next turn of the main loop.
    virtual void runOnNextTurn(std::function<void()> work) = 0;
};

class SpacePagerState {
public:
    // A programmatic switch in flight: `shows` is the page visible while it
    // lasts under Reduce Motion.
    struct Jump {
        Uuid to;
        Uuid shows;
        bool operator==(const Jump&) const = default;
    };
    // A switch waiting for the page of `to` to be laid out.
    struct PendingSwitch {
        Uuid from;
        Uuid to;
        bool operator==(const PendingSwitch&) const = default;
    };
    enum class StepKind { slide, crossFade, wait, settle };
    struct LayoutStep {
        StepKind kind;
        Uuid from;
        Uuid to;
        bool operator==(const LayoutStep&) const = default;
    };

    SpacePagerState(SpacePagerHost&, std::vector<Uuid> ids, bool reduceMotion);

    const std::vector<Uuid>& ids() const { return ids_; }
    double pagePosition() const { return pagePosition_; }
    bool isSwiping() const { return isSwiping_; }
    const std::optional<Jump>& jump() const { return jump_; }
    const std::optional<PendingSwitch>& pending() const { return pending_; }
    bool reduceMotion() const { return reduceMotion_; }
    int pages() const { return pages_; }
    std::optional<int> index(const Uuid&) const;
    // The page the pager opens on: the current space's, else the first.
    int initialPage() const;

    // Inputs from the widget.
    void positionChanged(double position);
    void pageCountChanged(int pages);
    void phaseChanged(ScrollPhase from, ScrollPhase to);
    // A new list of spaces; whether it is only a reorder of the last one
    // (pages then jump to their places without animation).
    bool idsChanged(std::vector<Uuid>);
    void widthChanged();
    void currentSpaceChanged(const Uuid& from, const Uuid& to);
    void setReduceMotion(bool);
    void slideCompleted(const Uuid& to);
    void fadeCompleted(const Jump& fade);

    // The rule for the resting place of the gesture under way.
    OneSpacePerSwipe swipeRule() const { return { swipeStartPage_, switchedToPage() }; }
    std::optional<int> switchedToPage() const;
    bool isShowing(const Uuid&) const;
    LayoutStep chooseLayoutStep() const;

    // Whether the page of a space is drawn (opacity 1) and takes input.
    double pageOpacity(const Uuid&) const;
    bool pageTakesInput(const Uuid&) const;

    void performSwitch(const Uuid& from, const Uuid& to);
    void takeLayoutStep();
    void settle();
    void endSwipe();

private:
    SpacePagerHost& host_; // not owned: the pager widget owns both
    std::vector<Uuid> ids_;
    bool reduceMotion_;
    double pagePosition_ = 0;
    bool isSwiping_ = false;
    std::optional<Uuid> swipeStartSpaceID_;
    std::optional<int> swipeStartPage_;
    std::optional<Jump> jump_;
    int pages_ = 0;
    std::optional<PendingSwitch> pending_;
};

} // namespace tavro
