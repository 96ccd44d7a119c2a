// Values a window or container hands down to the kit's views inside it, the
// way an inherited property would: a value set on a widget applies to
// it and to every widget below it, unless a nearer ancestor sets its own.
// Kit views read them when they are mapped and again whenever a value that
// reaches them changes, so a window that switches to opaque glass redraws its
// controls.
#pragma once

#include "store/WindowStyle.h"

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <string>

namespace tavro {

class KitEnvironment {
public:
    // The window's style; `solid` where no ancestor sets one.
    static void setWindowStyle(Gtk::Widget&, WindowStyle);
    static WindowStyle windowStyle(const Gtk::Widget&);

    // Glass surfaces draw opaque fills instead (set by the browser window).
    static void setDrawsOpaqueGlass(Gtk::Widget&, bool);
    static bool drawsOpaqueGlass(const Gtk::Widget&);

    // Inside a surface that already floats as glass (GlassPanel sets it for
    // its content); controls there never draw glass of their own.
    static void setOnFloatingSurface(Gtk::Widget&, bool);
    static bool onFloatingSurface(const Gtk::Widget&);

    // False keeps hover rows and their icon buttons out of the focus chain.
    static void setRowControlsTakeKeyboard(Gtk::Widget&, bool);
    static bool rowControlsTakeKeyboard(const Gtk::Widget&);

    // The CSS fill class a hovered, unselected hover row shows
    // (KitColor::Fill::hover by default).
    static void setRowHoverFill(Gtk::Widget&, std::string cssClass);
    static std::string rowHoverFill(const Gtk::Widget&);

    // A selection layer draws one moving highlight, so selected hover rows
    // draw no selected fill of their own. Only a row that shows a selected
    // fill depends on it, and a list flips it at each move of its selection:
    // a change is told only to the widgets under the changed one that follow
    // it, neither to every watcher nor through `changed`.
    static void setSelectionFillByLayer(Gtk::Widget&, bool);
    static bool selectionFillByLayer(const Gtk::Widget&);
    // Calls `react` after the selection-fill value set on the widget or an
    // ancestor changed, or was cleared. Costs nothing while disconnected.
    static sigc::connection followSelectionFillByLayer(Gtk::Widget&, sigc::slot<void()> react);

    // Forgets the widget's own value of every key, so it inherits again.
    static void clear(Gtk::Widget&);

    // Emitted after any widget's value changed, with that widget (a change
    // of the selection-fill value alone aside).
    static sigc::signal<void(Gtk::Widget&)>& changed();

    // Calls `react` after a value set on the widget or an ancestor changed.
    // Only the widgets under the one that changed are told, so a change costs
    // what lies under it, not what every window holds: the many rows of a
    // long sidebar watch through this rather than through `changed`.
    static sigc::connection watch(Gtk::Widget&, sigc::slot<void()> react);
};

} // namespace tavro
