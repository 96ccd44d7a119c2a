// A popover lets go of its surface as soon as it closes, and makes a new one
// the next time it opens.
//
// GTK 4.8 keeps a closed popover's surface, hidden, on its window's frame
// clock. Whenever the window is laid out again, GTK asks for a motion event on
// the surface of the widget it last saw under the pointer, and GDK makes that
// motion up on whatever surface it was asked for, hidden or not. So after an
// item of a menu has been clicked, a motion can arrive on the closed menu's
// surface: GTK then takes the hidden menu for the widget under the pointer,
// each further layout of the window (rows sliding after the item's work)
// renews that, and the next press is handed to the hidden menu and lost before
// any widget of the window sees it. A popover with no surface gets no such
// motion. GTK's pending tooltip, which may hang on the popover, goes with the
// surface: when its delay ended it would ask a surface that is gone.
#pragma once

#include <gtkmm/popover.h>

namespace tavro {

void releaseSurfaceWhenClosed(GtkPopover*);
inline void releaseSurfaceWhenClosed(Gtk::Popover& popover) { releaseSurfaceWhenClosed(popover.gobj()); }

} // namespace tavro
