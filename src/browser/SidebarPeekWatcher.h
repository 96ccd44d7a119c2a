// Tells a window's peek where the pointer is: whether it lies over the
// sidebar (a menu opened from the sidebar counts as over it for as long as it
// is open), where it is in the window, and how wide the window is. It
// installs these answers in the window state as closures that hold it
// weakly, and lets them answer nothing once it has gone. The sidebar frame
// carries one.
#pragma once

#include "window/WindowPoint.h"

#include <gtkmm/widget.h>

#include <memory>
#include <optional>

namespace tavro {

class WindowState;

class SidebarPeekWatcher {
public:
    // `sidebar` is the widget whose area counts as the sidebar's; it must
    // outlive the watcher (the frame owns both).
    SidebarPeekWatcher(std::shared_ptr<WindowState>, Gtk::Widget& sidebar);
    ~SidebarPeekWatcher();
    SidebarPeekWatcher(const SidebarPeekWatcher&) = delete;
    SidebarPeekWatcher& operator=(const SidebarPeekWatcher&) = delete;

    bool pointerIsOverSidebar() const;
    std::optional<WindowPoint> pointerInWindow() const;
    std::optional<double> windowWidth() const;
    // A menu or popover opened from the sidebar shows now.
    bool hasOpenMenu() const;

private:
    std::shared_ptr<WindowState> window_;
    Gtk::Widget& sidebar_; // not owned: the frame owns it and this watcher
    std::shared_ptr<SidebarPeekWatcher*> self_; // what the closures hold weakly
};

} // namespace tavro
