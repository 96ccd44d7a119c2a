// The pages of every space of the store side by side, one page as wide as
// the pager, showing the window's current space. A horizontal swipe moves at
// most one page and makes the space it rests on current; every other change
// of the current space slides to its page (or cross-fades in place under
// Reduce Motion). The decisions are SpacePagerState's; this widget moves the
// pages, builds them (the current page and its neighbours at once, others
// when they first come near the screen), hides the pages away from the
// current one and tints the window while a swipe is under way. Each page
// carries the tint of its own space, so that a change of the window's tint
// restyles none of them.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"
#include "sidebar/SpacePagerState.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/widget.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

typedef struct _AdwSwipeTracker AdwSwipeTracker;
typedef struct _GtkWidget GtkWidget;

namespace tavro {

class FaviconStore;
class SpacePage;
class SpaceSwipeColor;
class WindowState;

class SpacePager : public Gtk::Widget, private SpacePagerHost {
public:
    SpacePager(std::shared_ptr<WindowState>, std::shared_ptr<SpaceSwipeColor>, std::shared_ptr<FaviconStore> favicons);
    ~SpacePager() override;

    // The page of a space, built now if it was not yet; none for a space
    // that is not in the store.
    SpacePage* page(const Uuid& spaceID);
    // The page only if it has been built.
    SpacePage* builtPage(const Uuid& spaceID) const;
    size_t builtPageCount() const { return pages_.size(); }
    // The fractional index of the page on screen.
    double position() const { return position_; }
    const SpacePagerState& state() const { return state_; }
    bool isSliding() const { return motion_.isRunning() || slide_.has_value(); }

    // What the swipe tracker reports, also for tests that swipe without a
    // touchpad: a finger gesture begins, moves the pages to a fractional
    // page, and is let go with a velocity in pages per second and the page
    // the tracker proposes.
    void beginSwipe();
    void updateSwipe(double position);
    void endSwipe(double velocity, double proposedPage);

    // Used by the swipe area that carries the pages.
    void measureArea(Gtk::Orientation, int forSize, int& minimum, int& natural) const;
    void allocateArea(int width, int height);
    double swipeDistance() const { return width_; }
    // Whether a page is drawn: it is on screen, or fading under Reduce Motion.
    bool isOnScreen(GtkWidget* page) const;
    int pageCount() const { return int(state_.ids().size()); }

private:
    // SpacePagerHost
    Uuid currentSpaceID() const override;
    bool isWindowClosed() const override;
    void switchToSpace(const Uuid&) override;
    void showBlend(std::optional<double> position) override;
    void scrollToPage(int index, bool animated, const Uuid& to) override;
    void showJump(bool animated) override;
    void runOnNextTurn(std::function<void()> work) override;

    void refreshSpaces();
    void currentSpaceChanged();
    void setPosition(double);
    void setPhase(ScrollPhase);
    // Which pages are drawn, how opaque, and which take input.
    void placePages();
    // Builds the pages of the spaces at the index and beside it.
    void buildAround(int index);
    void buildPagesNear(double position);
    void reportLayout();
    void setOnScreen(SpacePage&, bool);
    // Whether a page stays among the window's visible widgets: on screen, or
    // beside the current page. GTK restyles every visible widget of a window
    // each time the pointer passes from one widget to another, so the pages
    // further away are hidden, a page at a time after the frame.
    bool keepsVisible(const Uuid&, SpacePage&) const;
    void scheduleKeeping();
    bool keepOnePage();
    // Gives each page the tint class of its space's theme (the previewed
    // theme for the current space).
    void refreshTints();
    // Runs the work queued for the next turn, also work that it queues.
    void runQueuedTurns();

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<SpaceSwipeColor> swipe_;
    std::shared_ptr<FaviconStore> favicons_;
    GtkWidget* area_ = nullptr; // the swipe area, our child; it parents the pages
    AdwSwipeTracker* tracker_ = nullptr; // owned
    SpacePagerState state_;
    SpringMotion motion_;
    // A slide waiting for the next frame to start.
    struct Slide {
        int index;
        Uuid to;
    };
    std::optional<Slide> slide_;
    guint slideTick_ = 0;
    // Work for the next turn of the main loop, and the two ways it is
    // reached: the next frame's start or an idle turn, whichever comes first.
    std::vector<std::function<void()>> nextTurn_;
    guint turnTick_ = 0;
    sigc::connection turnIdle_;
    sigc::connection keepingIdle_;
    std::map<Uuid, SpacePage*> pages_; // not owned: the swipe area holds them
    std::map<Uuid, std::string> tints_; // the tint class each page carries
    double position_ = 0;
    int width_ = 0;
    int reportedWidth_ = 0;
    int reportedPages_ = 0;
    bool layoutReportQueued_ = false;
    ScrollPhase phase_ = ScrollPhase::idle;
    Uuid lastCurrent_;
    std::vector<Connection> connections_;
    Connection destroyConnection_;
};

} // namespace tavro
