// One style class of a set that a widget wears at a time (an accent colour,
// say): the new one takes the place of the old.
#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace tavro {

// Puts `next` on the widget in place of `current` (either may be empty: no
// class) and remembers it in `current`.
inline void swapStyleClass(Gtk::Widget& widget, std::string& current, const std::string& next)
{
    if (next == current)
        return;
    if (!current.empty())
        widget.remove_css_class(current);
    if (!next.empty())
        widget.add_css_class(next);
    current = next;
}

} // namespace tavro
