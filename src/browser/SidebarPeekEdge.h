// The invisible strip along the window's edge on the sidebar's side that
// starts a peek at a hidden sidebar: resting the pointer there, or dragging
// something there that the sidebar would take, slides the sidebar in. The
// strip itself accepts no drop. Its top 38 points stay free for the title
// bar. The browser window shows it while the sidebar is hidden and not
// peeking.
#pragma once

#include "window/WindowPoint.h"

#include <gtkmm/box.h>
#include <gtkmm/dropcontrollermotion.h>
#include <gtkmm/eventcontrollermotion.h>

#include <memory>

namespace tavro {

class WindowState;

class SidebarPeekEdge : public Gtk::Box {
public:
    explicit SidebarPeekEdge(std::shared_ptr<WindowState>);
    ~SidebarPeekEdge() override;

    // The pointer moved over the strip, to this point of the window. A
    // pointer that still rests where the last peek left it starts nothing.
    static void pointerMoved(WindowState&, WindowPoint);
    // A drag reached the strip: it peeks when the drag carries something
    // the sidebar takes.
    static bool sidebarTakes(const Glib::RefPtr<Gdk::ContentFormats>&);

    static constexpr int width = 6;
    static constexpr int titleBarClearance = 38;

private:
    std::shared_ptr<WindowState> window_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    Glib::RefPtr<Gtk::DropControllerMotion> drops_;
};

} // namespace tavro
