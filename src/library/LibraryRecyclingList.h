// A scrolling list of rows whose heights are known in advance, as the
// Library's lists draw them: it makes cells only for the rows in view (and
// one either side) and hands a cell that scrolls out to the row that scrolls
// in. Opening a list of 1,500 rows makes the dozen cells a card shows rather
// than one per row, and a scrolling frame binds only the rows it uncovers.
// Place it in a `Gtk::Viewport` and `follow` that scroller's vertical
// adjustment.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tavro {

class LibraryRecyclingList : public Gtk::Widget {
public:
    struct Cells {
        // A new cell; the list becomes its parent.
        std::function<Gtk::Widget*()> make;
        // Shows the row at the index; also called again on a cell already
        // showing it when the rows were replaced.
        std::function<void(Gtk::Widget&, size_t index)> bind;
        // The cell no longer shows a row.
        std::function<void(Gtk::Widget&)> unbind;

        // Cells of one type, which let go of their row by `unbind()`: `show`
        // binds one to the row at an index, and `told` hears of each cell
        // as it starts (true) and stops (false) showing a row.
        template <typename Cell>
        static Cells of(std::function<Cell*()> make, std::function<void(Cell&, size_t index)> show,
            std::function<void(Cell*, bool bound)> told)
        {
            return Cells {
                std::move(make),
                [show, told](Gtk::Widget& widget, size_t index) {
                    auto& cell = static_cast<Cell&>(widget);
                    show(cell, index);
                    told(&cell, true);
                },
                [told](Gtk::Widget& widget) {
                    auto& cell = static_cast<Cell&>(widget);
                    cell.unbind();
                    told(&cell, false);
                } };
        }
    };

    // `topInset` lies above the first row.
    LibraryRecyclingList(Cells, int topInset);
    ~LibraryRecyclingList() override;

    // The rows, as each one's height (what lies between its top and the
    // next row's). The cells in view show their rows again at once.
    void setHeights(std::vector<int> heights);
    size_t rowCount() const { return heights_.size(); }
    // The content coordinates of a row's top; the end of the list for the
    // row count.
    int topOf(size_t index) const { return tops_.at(index); }

    // The scroller's adjustment that says which part of the list shows.
    void follow(const Glib::RefPtr<Gtk::Adjustment>&);

    // The index of each row that has a cell, with that cell.
    const std::map<size_t, Gtk::Widget*>& boundCells() const { return bound_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    // The rows that meet the part of the list in view, with one more either side.
    std::pair<size_t, size_t> rowsInView(int height) const;
    void release(size_t index);
    void letChildrenGo();

    Cells cells_;
    int topInset_;
    std::vector<int> heights_;
    std::vector<int> tops_; // one more than the rows: the last is the end
    std::map<size_t, Gtk::Widget*> bound_;
    std::pair<size_t, size_t> rowsWithCells_ { 0, 0 }; // as of the last allocation
    std::vector<Gtk::Widget*> spare_; // cells without a row, hidden
    Glib::RefPtr<Gtk::Adjustment> adjustment_;
    std::vector<sigc::connection> connections_;
};

} // namespace tavro
