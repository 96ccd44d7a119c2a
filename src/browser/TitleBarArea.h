// The 38-point strip across the top of a browser window that stands in for
// its title bar: pressing it drags the window, even while the window is
// inactive, and a double click does what the desktop's title bars do
// (maximise, minimise or nothing, by the desktop's setting). The page and
// the sidebar reach the window's top edge around it.
#pragma once

#include <gtkmm/windowhandle.h>

namespace tavro {

class TitleBarArea : public Gtk::WindowHandle {
public:
    TitleBarArea();

    static constexpr int height = 38;
};

} // namespace tavro
