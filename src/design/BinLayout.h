// Size negotiation for the kit's single-child surfaces: the surface is as big
// as its child and gives it all of its area.
#pragma once

#include <gtkmm/widget.h>

namespace tavro::BinLayout {

inline Gtk::SizeRequestMode requestMode(const Gtk::Widget* child)
{
    return child ? child->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

inline void measure(const Gtk::Widget* child, Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline)
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (child && child->get_visible())
        child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

inline void allocate(Gtk::Widget* child, int width, int height, int baseline)
{
    if (child && child->get_visible())
        child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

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

} // namespace tavro::BinLayout
