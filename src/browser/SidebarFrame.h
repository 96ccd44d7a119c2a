// Places and draws a window's sidebar column for its layout: beside the page
// when shown, slid out of the window (or faded where it stands, when motion
// is reduced) when hidden, and floating over the page's edge with its shadow
// while it peeks. It carries the sidebar itself, the resize handle on its
// inner edge and the peek watcher, keeps the peek open while the pointer
// is over it, and leads the keyboard through the sidebar while it is seen.
#pragma once

#include "design/SpringValue.h"
#include "platform/Connection.h"
#include "window/SidebarLayout.h"

#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include <memory>
#include <vector>

namespace tavro {

class SidebarPeekWatcher;
class SidebarResizeHandle;
class SpaceBackdrop;
class SpaceSwipeColor;
class WindowState;

class SidebarFrame : public Gtk::Widget {
public:
    // `sidebar` is the sidebar column to place (the frame owns it from now on).
    SidebarFrame(std::shared_ptr<WindowState>, Gtk::Widget& sidebar, std::shared_ptr<SpaceSwipeColor>);
    ~SidebarFrame() override;

    // Lays the sidebar out anew; moving into or out of the hidden place is
    // animated with the window's current animation, if it has one.
    void setLayout(const SidebarLayout&, bool reduceMotion, bool drawsOpaqueGlass);
    const SidebarLayout& layout() const { return layout_; }
    // Where it is drawn now, along the window's width, and how opaque.
    double offset() const { return offset_->value(); }
    double targetOffset() const { return offset_->target(); }
    SidebarResizeHandle& resizeHandle() const { return *handle_; }
    SidebarPeekWatcher& peekWatcher() const { return *watcher_; }

    // Where Tab enters the sidebar (its address pill): the sidebar's parts
    // are taken in their order from the one holding it, the parts above it
    // last. A hidden sidebar takes no keyboard focus.
    void setFirstKeyboardStop(Gtk::Widget&);
    // GTK's step of keyboard navigation through the frame (FocusStep.h).
    bool moveFocus(GtkDirectionType);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void letGo();
    void refreshPanel();
    void refreshTheme();
    bool holdsFocus() const;
    // The sidebar's parts in keyboard order.
    std::vector<GtkWidget*> keyboardParts() const;

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<SpaceSwipeColor> swipe_;
    SidebarLayout layout_;
    bool hasLayout_ = false;
    bool reduceMotion_ = false;
    bool drawsOpaqueGlass_ = false;
    // Owned by GTK as our descendants.
    Gtk::Overlay* content_;
    Gtk::Widget* glassPanel_;
    SpaceBackdrop* backdropPanel_;
    Gtk::Widget& sidebar_;
    SidebarResizeHandle* handle_;
    Gtk::Widget* firstKeyboardStop_ = nullptr; // a descendant of the sidebar
    std::unique_ptr<SidebarPeekWatcher> watcher_;
    std::unique_ptr<SpringValue> offset_;
    std::unique_ptr<SpringValue> opacity_;
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro
