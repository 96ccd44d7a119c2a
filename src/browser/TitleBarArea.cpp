#include "browser/TitleBarArea.h"

#include "design/AccessibleState.h"

namespace tavro {

TitleBarArea::TitleBarArea()
{
    // GTK's window handle carries out the drag and the desktop's double-click
    // action (gtk-titlebar-double-click) itself.
    add_css_class("title-bar-area");
    set_size_request(-1, height);
    set_valign(Gtk::Align::START);
    set_hexpand(true);
    setHiddenFromAccessibility(*this, true);
}

} // namespace tavro
