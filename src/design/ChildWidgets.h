// Parenting for widgets of ours that hold children of their own: taking a
// child in, swapping it, and letting every child go when the widget dies.
#pragma once

#include <gtkmm/widget.h>

namespace tavro::ChildWidgets {

// Lets go of every child. A managed widget's C object is disposed before its
// C++ destructor runs, so containers call this from `signal_destroy` as well
// as from their destructor; GTK 4 warns about a widget finalized with
// children still attached.
inline void unparentChildren(Gtk::Widget& parent)
{
    // Nothing left to do when the C object is already gone.
    if (!parent.gobj())
        return;
    while (Gtk::Widget* child = parent.get_first_child())
        child->unparent();
}

// Replaces `current` with `child` as `parent`'s only child.
inline void setChild(Gtk::Widget& parent, Gtk::Widget*& current, Gtk::Widget* child)
{
    if (current == child)
        return;
    if (current)
        current->unparent();
    current = child;
    if (current)
        current->set_parent(parent);
}

} // namespace tavro::ChildWidgets
