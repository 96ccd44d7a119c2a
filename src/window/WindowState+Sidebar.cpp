// The sidebar's visibility, width and peek: hiding and showing it, the peek
// of a hidden sidebar (its start, what keeps it open, the leave check every
// quarter second that ends it), and resizing with the stored width.
#include "window/WindowState.h"

#include "platform/UserDefaults.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"

#include <cmath>

namespace tavro {

namespace {

constexpr const char* sidebarWidthKey = "mac.sidebarWidth";
// The strip under the top of the window where the title bar's controls are:
// a pointer there is never taken as resting at the sidebar's edge.
constexpr double titleBarStrip = 38;
constexpr double edgeWidth = 6;

} // namespace

void WindowState::toggleSidebar()
{
    if (isClosed_)
        return;
    bool shown = !isSidebarHidden;
    // The sidebar carries the notice about the unsaved session: it stays while
    // the saved sidebar could not be read.
    if (shown && store_->launchReadFailed())
        return;
    if (shown) {
        setEditingFolderID(std::nullopt);
        closePopovers();
    }
    setIsSidebarHidden(!isSidebarHidden);
}

void WindowState::revealSidebar()
{
    if (isClosed_ || !isSidebarHidden || isSidebarPeeking)
        return;
    setIsSidebarPeeking(true);
    schedulePeekLeave();
}

void WindowState::beginPointerPeek()
{
    if (isClosed_ || !isSidebarHidden || isSidebarPeeking)
        return;
    setIsSidebarPeeking(true);
    peekTracking_.isPointerInside = true;
    schedulePeekLeave();
}

void WindowState::beginDragPeek()
{
    if (isClosed_ || !isSidebarHidden || isSidebarPeeking)
        return;
    setIsSidebarPeeking(true);
    peekTracking_.isPointerInside = false;
    if (!peekTracking_.cancelLeave)
        schedulePeekLeave();
}

void WindowState::peekStay()
{
    if (isClosed_ || !isSidebarPeeking)
        return;
    peekTracking_.isPointerInside = true;
    cancelPeekLeave();
}

void WindowState::peekHoverEnded()
{
    if (isClosed_ || !isSidebarPeeking)
        return;
    peekTracking_.isPointerInside = false;
    schedulePeekLeave();
}

void WindowState::peekLeaveIfIdle()
{
    if (isClosed_ || !isSidebarPeeking)
        return;
    peekTracking_.isPointerInside = false;
    if (!peekTracking_.cancelLeave)
        schedulePeekLeave();
}

void WindowState::peekMenuChanged()
{
    if (isClosed_ || !isSidebarPeeking || pointerIsInside())
        return;
    peekTracking_.isPointerInside = false;
    if (!peekTracking_.cancelLeave)
        schedulePeekLeave();
}

void WindowState::schedulePeekLeave()
{
    cancelPeekLeave();
    if (isClosed_)
        return;
    std::weak_ptr<WindowState> weakSelf = weak_from_this();
    peekTracking_.cancelLeave = environment_.peekSchedule(peekLeaveDelay, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->peekLeaveFired();
    });
}

void WindowState::peekLeaveFired()
{
    peekTracking_.cancelLeave = nullptr;
    if (isClosed_ || !isSidebarPeeking)
        return;
    if (isPeekHeld() || pointerIsInside()) {
        schedulePeekLeave();
        return;
    }
    withAnimation(SharedAnimations::quickSpring, [this] { endPeek(); });
}

bool WindowState::isPeekHeld() const
{
    return !peekTracking_.holds.empty() || !peekTracking_.openMenus.empty() || spaceInEditor.get()
        || isCreatingSpace.get() || editingFolderID.get() || siteMenu.get();
}

void WindowState::endPeek()
{
    setIsSidebarPeeking(false);
}

bool WindowState::restartPeekTracking()
{
    cancelPeekLeave();
    auto location = peekWindowPointer ? peekWindowPointer() : std::nullopt;
    peekTracking_ = PeekTracking {};
    if (!location)
        return false;
    bool onRight = appearance()->sidebarSide() == SidebarSide::right;
    auto width = peekWindowWidth ? peekWindowWidth() : std::nullopt;
    if (!width && onRight)
        return false;
    if (location->y < titleBarStrip)
        return false;
    bool rests = onRight ? location->x >= *width - edgeWidth : location->x <= edgeWidth;
    if (rests)
        peekTracking_.edgeRestingPoint = location;
    return rests;
}

void WindowState::resizeSidebar(double startWidth, double translationX, double translationY)
{
    if (isClosed_)
        return;
    // Dragging the edge of a right-hand sidebar to the left widens it.
    double translation = appearance()->sidebarSide() == SidebarSide::right ? -translationX : translationX;
    double width = startWidth + translation;
    if (!std::isfinite(width))
        width = defaultSidebarWidth;
    if (width != sidebarWidth.get())
        setSidebarWidth(width);
}

void WindowState::endSidebarResize()
{
    if (peekTracking_.holds.erase(SidebarPeekHold::resize) > 0)
        peekMenuChanged();
    if (!isClosed_)
        defaults_->set(sidebarWidthKey, sidebarWidth.get());
}

bool WindowState::pointerIsInside() const
{
    return peekPointerProbe ? peekPointerProbe() : peekTracking_.isPointerInside;
}

void WindowState::cancelPeekLeave()
{
    if (auto cancel = std::exchange(peekTracking_.cancelLeave, nullptr))
        cancel();
}

} // namespace tavro
