// The strip on the sidebar's inner edge that changes its width: dragging
// moves the width (held within its limits by the window state, with the
// cursor offering only the directions still open), the end of a drag stores
// it, and a double click puts it back to the default. While the sidebar
// peeks, a drag holds the peek open until it ends.
#pragma once

#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class WindowState;

class SidebarResizeHandle : public Gtk::Box {
public:
    explicit SidebarResizeHandle(std::shared_ptr<WindowState>);
    ~SidebarResizeHandle() override;

    // The drag, by its horizontal travel in window coordinates.
    void dragChanged(double translationX);
    void dragEnded();
    void doubleClicked();
    bool isDragging() const { return startWidth_.has_value(); }

    static constexpr int width = 6;

private:
    void refreshCursor();
    // Where the handle is in its window: the handle moves with the edge it
    // drags, so the drag's travel is measured against the window.
    double originInWindow() const;

    std::shared_ptr<WindowState> window_;
    std::optional<double> startWidth_;
    double dragStartOrigin_ = 0;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    Glib::RefPtr<Gtk::GestureClick> click_;
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro
