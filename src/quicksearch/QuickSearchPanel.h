// The window that carries the Quick Search card: undecorated and transparent,
// kept above every window and on every workspace, out of the task bar and the
// pager. It draws nothing itself; the card and the room for its shadow are
// its content. The controller owns it, places it at each show and orders it
// in and out; losing the keyboard hides it and Escape steps back, both
// through the controller.
#pragma once

#include "window/QuickSearchPlacement.h"

#include <gtkmm/window.h>

#include <cstdint>
#include <memory>

namespace tavro {

class QuickSearchPanel : public Gtk::Window {
public:
    using Rect = QuickSearchPlacement::Rect;

    // What the panel asks of the controller; held weakly, so the panel does
    // nothing once its owner has gone.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void hide() = 0;
        virtual void escape() = 0;
    };

    explicit QuickSearchPanel(std::weak_ptr<Owner>);
    ~QuickSearchPanel() override;

    // The frame on the desktop, applied now while the panel is on screen and
    // at its next showing otherwise.
    void setFrame(const Rect&);
    const Rect& frame() const { return frame_; }
    // Puts the panel in front and gives it the keyboard. `timestamp` is the
    // X server time of the press that asked for it (0: none known), so that
    // a window manager's focus-stealing rule lets it through.
    void orderFront(uint32_t timestamp);
    void orderOut();

    // The work area of the monitor under the pointer; on Wayland, where the
    // pointer's place is unknown, that of the first monitor. With no monitor
    // at all, 1440 × 900 at the origin.
    static Rect screenFrameUnderPointer();

private:
    void applyFrame();
    void applyX11Hints();
    void onActiveChanged();

    std::weak_ptr<Owner> owner_;
    Rect frame_;
    bool wasActive_ = false;
};

} // namespace tavro
