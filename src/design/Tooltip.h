// Setting a widget's tooltip text.
#pragma once

#include <gtkmm/widget.h>

namespace tavro {

// GTK asks the display where the pointer is each time a shown widget's
// tooltip text is set, so that a tooltip on screen follows the new text: a
// round trip to the display server, which a busy server stretches to
// milliseconds. Rows built by the hundred (a window's 1,000 tabs, a list's
// recycled cells) would wait on the display once each. A widget not drawn
// has no tooltip on screen: its text is set while it is briefly hidden,
// which skips the question. A text that stays the same (a button refreshed
// at each step of a download) asks nothing either.
inline void setTooltipText(Gtk::Widget& widget, const Glib::ustring& text)
{
    if (widget.get_tooltip_text() == text)
        return;
    if (widget.get_mapped() || !widget.get_visible()) {
        widget.set_tooltip_text(text);
        return;
    }
    widget.set_visible(false);
    widget.set_tooltip_text(text);
    widget.set_visible(true);
}

} // namespace tavro
