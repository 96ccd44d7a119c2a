// The selectable rows of one space page, by their selection key: the tab rows
// add themselves while they show, and the page's selection fill reads where
// they stand. A plain registry; writing to it redraws nothing.
#pragma once

#include "sidebar/SelectionFillKey.h"

#include <map>

namespace Gtk {
class Widget;
}

namespace tavro {

class SelectionRows {
public:
    void add(const SelectionFillKey& key, Gtk::Widget& row) { rows_[key] = &row; }
    // Only the row that added itself under the key removes it: a new row of
    // the same entry may have taken the key over already.
    void remove(const SelectionFillKey& key, const Gtk::Widget& row)
    {
        auto found = rows_.find(key);
        if (found != rows_.end() && found->second == &row)
            rows_.erase(found);
    }
    const std::map<SelectionFillKey, Gtk::Widget*>& rows() const { return rows_; }

private:
    std::map<SelectionFillKey, Gtk::Widget*> rows_; // not owned: each row removes itself
};

} // namespace tavro
