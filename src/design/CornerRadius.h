// Gives one widget its own corner radius (a CSS border-radius that applies to
// that widget alone, not its children), for kit surfaces whose shape the
// caller chooses.
#pragma once

#include <gtkmm/widget.h>

namespace tavro {

void setCornerRadius(Gtk::Widget& widget, double radius);

} // namespace tavro
