// The mask of a scrolling list: an end that is cut off fades from invisible
// at the edge to fully shown `length` points inside, an end that is not is
// shown in full. A vertical list fades at its top and bottom, a horizontal
// one at its leading and trailing ends. GTK 4.8 has no mask node, so the faded bands are drawn as
// thin strips of falling opacity over the list's one rendering.
#pragma once

#include "platform/Connection.h"
#include "sidebar/ScrollOverflow.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/widget.h>

namespace tavro {

class ScrollEdgeFade : public Gtk::Widget {
public:
    // `child` (managed) is the scrolling list, which scrolls along `axis`.
    ScrollEdgeFade(Gtk::Widget& child, double length, Gtk::Orientation axis = Gtk::Orientation::VERTICAL);
    ~ScrollEdgeFade() override;

    // Each end's fade comes and goes with the settle spring, or at once.
    void setOverflow(ScrollOverflow, bool animated = true);
    ScrollOverflow overflow() const { return overflow_; }
    // How strongly each end fades now, 0 … 1 (top: the leading end).
    double topStrength() const { return top_.value(); }
    double bottomStrength() const { return bottom_.value(); }

    // The opacity of the content at a distance from a cut-off edge, at a
    // fade strength.
    static double opacityAt(double distance, double length, double strength);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    Gtk::Widget& child_;
    double length_;
    Gtk::Orientation axis_;
    ScrollOverflow overflow_;
    SpringMotion top_;
    SpringMotion bottom_;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection_;
};

} // namespace tavro
