/*
 * Two controllers on the strip turn pointer movement and drags into peeks on the window state,
 * each started inside a quick spring animation. Movement passes through pointerMoved, which
 * compares it with the remembered resting point, and drags pass through sidebarTakes, which looks
 * at the offered types.
 */
#include "browser/SidebarPeekEdge.h"

#include "design/AccessibleState.h"

#include "window/WindowState.h"

#include <gdkmm/drop.h>

#include <cmath>
#include <gtkmm/root.h>

namespace tavro {

namespace {

// Links and text dragged from pages and other programs, which the sidebar
// turns into tabs.
constexpr const char* linkTypes[] = { "text/uri-list", "text/x-moz-url", "text/plain", "text/plain;charset=utf-8" };

} // namespace

SidebarPeekEdge::SidebarPeekEdge(std::shared_ptr<WindowState> window)
    : window_(std::move(window))
{
    add_css_class("sidebar-peek-edge");
    set_size_request(width, -1);
    set_vexpand(true);
    set_margin_top(titleBarClearance);
    setHiddenFromAccessibility(*this, true);

    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_motion().connect([this](double x, double y) {
        double windowX = x, windowY = y;
        // Events arrive in the strip's own coordinates, while the resting point is compared in the
        // window's.
        if (auto* root = get_root())
            gtk_widget_translate_coordinates(GTK_WIDGET(gobj()), GTK_WIDGET(root->gobj()), x, y, &windowX, &windowY);
        // The position from the window itself when it can tell.
        auto point = window_->peekWindowPointer ? window_->peekWindowPointer() : std::nullopt;
        WindowPoint at = point.value_or(WindowPoint { windowX, windowY });
        window_->withAnimation(SharedAnimations::quickSpring, [&] { pointerMoved(*window_, at); });
    });
    add_controller(motion_);

    drops_ = Gtk::DropControllerMotion::create();
    // The formats are checked once, on entry; this controller only observes a drag and leaves the
    // drop to others.
    drops_->signal_enter().connect([this](double, double) {
        auto drop = drops_->get_drop();
        if (drop && sidebarTakes(drop->get_formats()))
            window_->withAnimation(SharedAnimations::quickSpring, [this] { window_->beginDragPeek(); });
    });
    add_controller(drops_);
}

SidebarPeekEdge::~SidebarPeekEdge() = default;

// Once the pointer has left its resting point, that point is forgotten before the peek begins, so
// returning to the same spot later can start another peek.
void SidebarPeekEdge::pointerMoved(WindowState& window, WindowPoint point)
{
    auto& resting = window.peekTracking().edgeRestingPoint;
    if (PeekTracking::stillRests(resting, point))
        return;
    resting.reset();
    window.beginPointerPeek();
}

// One matching type is enough: a drag offering image/png and text/plain is taken, one offering
// image/png alone is not.
bool SidebarPeekEdge::sidebarTakes(const Glib::RefPtr<Gdk::ContentFormats>& formats)
{
    if (!formats)
        return false;
    for (auto* type : linkTypes) {
        if (formats->contain_mime_type(type))
            return true;
    }
    return false;
}

} // namespace tavro
