/*
 * Places items of one shared width at the offsets the row computes, and makes the box as tall as
 * its tallest item. Measuring and allocating both use the item count, so they agree on the same
 * row. Appending parents a widget, and teardown empties the list before it unparents the children.
 */
#include "design/SpreadBox.h"

#include "design/ChildWidgets.h"

#include <algorithm>
#include <cmath>

namespace tavro {

SpreadBox::SpreadBox(SpreadRow row) : row_(row)
{
    // The outer items may reach beyond the row's edges.
    set_overflow(Gtk::Overflow::VISIBLE);
    signal_destroy().connect([this] {
        // Cleared first, so no pointer in the list outlives the parent's hold on its widget.
        items_.clear();
        ChildWidgets::unparentChildren(*this);
    });
}

SpreadBox::~SpreadBox()
{
    items_.clear();
    ChildWidgets::unparentChildren(*this);
}

void SpreadBox::append(Gtk::Widget& item)
{
    item.set_parent(*this);
    items_.push_back(&item);
}

Gtk::SizeRequestMode SpreadBox::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SpreadBox::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Rounded up, because a whole pixel less would fall short of the row's minimum.
        minimum = natural = int(std::ceil(row_.minimumWidth(int(items_.size()))));
        return;
    }
    minimum = natural = 0;
    for (auto* item : items_) {
        int itemMinimum = 0, itemNatural = 0, ignored = 0;
        item->measure(Gtk::Orientation::VERTICAL, -1, itemMinimum, itemNatural, ignored, ignored);
        minimum = std::max(minimum, itemMinimum);
        natural = std::max(natural, itemNatural);
    }
}

void SpreadBox::size_allocate_vfunc(int width, int height, int)
{
    auto offsets = row_.offsets(int(items_.size()), width);
    bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    for (size_t index = 0; index < items_.size(); ++index) {
        int itemWidth = int(std::lround(row_.itemWidth));
        int x = int(std::lround(offsets[index]));
        // Mirrors the item's left edge: in a width of 300, a 40 wide item at 10 moves to 250. An
        // offset of -3 becomes 263, still reaching 3 beyond the edge.
        if (rightToLeft)
            x = width - x - itemWidth;
        Gtk::Allocation place(x, 0, itemWidth, height);
        items_[index]->size_allocate(place, -1);
    }
}

} // namespace tavro
