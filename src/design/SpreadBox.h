// A row of equal items spread evenly over the width it is given, as the
// theme choosers and the space editor's rows lay out their swatches and
// tiles: flexible gaps of a least length between items, and optionally
// reaching a few points beyond each edge so that outer rings line up with it.
#pragma once

#include "design/ThemeChooserMaths.h"

#include <gtkmm/widget.h>

#include <vector>

namespace tavro {

class SpreadBox : public Gtk::Widget {
public:
    explicit SpreadBox(SpreadRow row);
    ~SpreadBox() override;

    // Takes the item (managed) at the end of the row.
    void append(Gtk::Widget& item);
    const std::vector<Gtk::Widget*>& items() const { return items_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    SpreadRow row_;
    std::vector<Gtk::Widget*> items_; // owned by GTK as our children
};

} // namespace tavro
