#include "browser/SidebarResizeHandle.h"

#include "design/AccessibleState.h"

#include "store/AppearancePreferences.h"
#include "window/SidebarLayout.h"
#include "window/WindowState.h"
#include <gtkmm/root.h>

namespace tavro {

SidebarResizeHandle::SidebarResizeHandle(std::shared_ptr<WindowState> window)
    : window_(std::move(window))
{
    add_css_class("sidebar-resize-handle");
    // Disposed before it is destroyed: it stops following the state at once.
    disposal_ = signal_destroy().connect([this] { connections_.clear(); });
    set_size_request(width, -1);
    set_vexpand(true);
    setHiddenFromAccessibility(*this, true);

    drag_ = Gtk::GestureDrag::create();
    drag_->signal_drag_update().connect([this](double offsetX, double) {
        dragChanged(offsetX + (originInWindow() - dragStartOrigin_));
    });
    drag_->signal_drag_begin().connect([this](double, double) { dragStartOrigin_ = originInWindow(); });
    drag_->signal_drag_end().connect([this](double, double) { dragEnded(); });
    add_controller(drag_);

    click_ = Gtk::GestureClick::create();
    click_->signal_pressed().connect([this](int presses, double, double) {
        if (presses == 2)
            doubleClicked();
    });
    add_controller(click_);
    // The click and the drag see the same presses: a double click never stops a drag.
    click_->group(drag_);

    auto cursor = [this] { refreshCursor(); };
    connections_.emplace_back(window_->sidebarWidth.changed.connect(cursor));
    connections_.emplace_back(window_->appearance()->sidebarSideChanged.connect(cursor));
    refreshCursor();
}

SidebarResizeHandle::~SidebarResizeHandle() = default;

double SidebarResizeHandle::originInWindow() const
{
    auto* root = get_root();
    if (!root)
        return 0;
    double x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(gobj()), GTK_WIDGET(root->gobj()), 0, 0, &x, &y);
    return x;
}

void SidebarResizeHandle::dragChanged(double translationX)
{
    // A drag starts with its first movement, as the pointer leaves its spot.
    if (!startWidth_) {
        startWidth_ = window_->sidebarWidth.get();
        if (window_->isSidebarPeeking.get())
            window_->peekTracking().holds.insert(SidebarPeekHold::resize);
    }
    window_->resizeSidebar(*startWidth_, translationX, 0);
}

void SidebarResizeHandle::dragEnded()
{
    if (!startWidth_)
        return;
    startWidth_.reset();
    window_->endSidebarResize();
}

void SidebarResizeHandle::doubleClicked()
{
    if (window_->isClosed())
        return;
    window_->withAnimation(SharedAnimations::quickSpring,
        [this] { window_->setSidebarWidth(WindowState::defaultSidebarWidth); });
    // Stores the width, and lets go of a peek that only a drag held.
    window_->endSidebarResize();
}

void SidebarResizeHandle::refreshCursor()
{
    auto directions = resizeDirections(window_->appearance()->sidebarSide(), window_->sidebarWidth.get());
    set_cursor(resizeCursorName(directions));
}

} // namespace tavro
