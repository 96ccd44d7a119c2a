// The backdrop of a window in the see-through style: the desktop behind the
// window (where the display composites windows; else the floor colour),
// tinted by the floor just enough for the interface to stay legible, with
// the space's colours over it at 60 %. GTK cannot blur what lies behind a
// window, so the desktop shows through unblurred.
#pragma once

#include <gtkmm/overlay.h>

#include <memory>

namespace tavro {

class SpaceBackdrop;
class SpaceSwipeColor;
struct SpaceTheme;

class SeeThroughSurface : public Gtk::Overlay {
public:
    SeeThroughSurface(const SpaceTheme&, std::shared_ptr<SpaceSwipeColor>);

    void setTheme(const SpaceTheme&);
    void setShowsDesktop(bool);
    bool showsDesktop() const { return showsDesktop_; }

private:
    Gtk::Widget* desktop_; // owned by GTK as our child
    SpaceBackdrop* backdrop_; // owned by GTK as our overlay
    bool showsDesktop_ = true;
};

} // namespace tavro
