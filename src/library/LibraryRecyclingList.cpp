#include "library/LibraryRecyclingList.h"

#include "design/ChildWidgets.h"

#include <gtkmm/root.h>

#include <algorithm>

namespace tavro {

LibraryRecyclingList::LibraryRecyclingList(Cells cells, int topInset)
    : Glib::ObjectBase("TavroLibraryRecyclingList"), cells_(std::move(cells)), topInset_(topInset), tops_ { topInset }
{
    // A list to assistive technologies, as the list view was; the role can
    // be set only before any is reported.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LIST, nullptr);
    signal_destroy().connect([this] { letChildrenGo(); });
}

LibraryRecyclingList::~LibraryRecyclingList()
{
    letChildrenGo();
}

void LibraryRecyclingList::letChildrenGo()
{
    for (auto& connection : connections_)
        connection.disconnect();
    connections_.clear();
    bound_.clear();
    spare_.clear();
    ChildWidgets::unparentChildren(*this);
}

void LibraryRecyclingList::setHeights(std::vector<int> heights)
{
    heights_ = std::move(heights);
    tops_.resize(heights_.size() + 1);
    tops_[0] = topInset_;
    for (size_t index = 0; index < heights_.size(); ++index)
        tops_[index + 1] = tops_[index] + heights_[index];
    // Cells past the end go; the others show what their row holds now.
    while (!bound_.empty() && bound_.rbegin()->first >= heights_.size())
        release(bound_.rbegin()->first);
    for (auto& [index, cell] : bound_)
        cells_.bind(*cell, index);
    queue_resize();
}

void LibraryRecyclingList::follow(const Glib::RefPtr<Gtk::Adjustment>& adjustment)
{
    for (auto& connection : connections_)
        connection.disconnect();
    connections_.clear();
    adjustment_ = adjustment;
    if (!adjustment_)
        return;
    // The scroller moves the cells it has; only rows coming into view need
    // another allocation. The adjustment also tells of a new page size after
    // the scroller allocated the list: the rows in view are then the same,
    // and asking again would leave the list without an allocation until the
    // next frame.
    auto changed = [this] {
        if (rowsInView(get_height()) != rowsWithCells_)
            queue_allocate();
    };
    connections_.push_back(adjustment_->signal_value_changed().connect(changed));
    connections_.push_back(adjustment_->signal_changed().connect(changed));
}

Gtk::SizeRequestMode LibraryRecyclingList::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void LibraryRecyclingList::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    // The width is the scroller's to give; the height is known without
    // asking a single cell.
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? tops_.back() : 0;
}

std::pair<size_t, size_t> LibraryRecyclingList::rowsInView(int height) const
{
    double top = 0, bottom = height;
    if (adjustment_ && adjustment_->get_page_size() > 0) {
        top = adjustment_->get_value();
        bottom = top + adjustment_->get_page_size();
    }
    size_t count = heights_.size();
    // The first row whose end lies below the top, and the first row that
    // starts at or below the bottom.
    size_t first = size_t(std::upper_bound(tops_.begin() + 1, tops_.end(), top) - (tops_.begin() + 1));
    size_t end = size_t(std::lower_bound(tops_.begin(), tops_.begin() + ptrdiff_t(count), bottom) - tops_.begin());
    first = first > 0 ? first - 1 : 0;
    end = std::min(count, end + 1);
    return { std::min(first, end), end };
}

void LibraryRecyclingList::release(size_t index)
{
    auto found = bound_.find(index);
    if (found == bound_.end())
        return;
    Gtk::Widget* cell = found->second;
    bound_.erase(found);
    cells_.unbind(*cell);
    cell->set_child_visible(false);
    spare_.push_back(cell);
}

void LibraryRecyclingList::size_allocate_vfunc(int width, int height, int)
{
    rowsWithCells_ = rowsInView(height);
    auto [first, end] = rowsWithCells_;
    // A cell that holds the keyboard focus keeps its row out of view, as
    // handing it on would drop the focus.
    auto* root = get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    std::vector<size_t> leaving;
    for (auto& [index, cell] : bound_) {
        bool focused = focus && (focus == cell || focus->is_ancestor(*cell));
        if ((index < first || index >= end) && !focused)
            leaving.push_back(index);
    }
    for (size_t index : leaving)
        release(index);
    for (size_t index = first; index < end; ++index) {
        if (bound_.contains(index))
            continue;
        Gtk::Widget* cell = nullptr;
        if (!spare_.empty()) {
            cell = spare_.back();
            spare_.pop_back();
        } else {
            cell = cells_.make();
            cell->set_parent(*this);
        }
        cell->set_child_visible(true);
        cells_.bind(*cell, index);
        bound_[index] = cell;
    }
    for (auto& [index, cell] : bound_) {
        int minimum = 0, natural = 0, ignored = 0;
        cell->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        cell->size_allocate(Gtk::Allocation(0, tops_[index], std::max(width, minimum), heights_[index]), -1);
    }
}

} // namespace tavro
