// The Library's section bar: one button per section, the current one on a
// fill that slides over from the section before. When the names do not fit
// the bar's width, it shows the symbols alone rather than cut names; the
// tooltips name the sections either way. The bar is one keyboard stop:
// Left and Right choose the previous or next section (through the panel),
// and while it holds the keyboard the current button wears the focus ring.
// Its buttons never take the keyboard themselves.
#pragma once

#include "library/LibraryFocusStop.h"
#include "window/LibrarySection.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <array>
#include <functional>
#include <memory>

namespace tavro {

class SpringValue;

class LibrarySectionBar : public Gtk::Widget {
public:
    // `choose` is called with a section other than the current one.
    explicit LibrarySectionBar(std::function<void(LibrarySection)> choose);
    ~LibrarySectionBar() override;

    void setCurrent(LibrarySection);
    LibrarySection current() const { return current_; }

    // The button of a section in the row shown now.
    Gtk::Button& button(LibrarySection);

    struct Names {
        LibrarySection section;
        const char* barName;
        const char* symbol;
        const char* prompt;
    };
    static const Names& names(LibrarySection);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Row {
        Gtk::Box* box = nullptr; // managed
        std::array<Gtk::Button*, 4> buttons {}; // managed
    };
    Row makeRow(bool withNames);
    Row& shownRow() { return showsNames_ ? named_ : symbols_; }
    void refreshButtons();
    Gdk::Rectangle currentButtonBounds();

    std::function<void(LibrarySection)> choose_;
    LibrarySection current_ = LibrarySection::history;
    bool showsNames_ = true;
    Gtk::Box* fill_ = nullptr; // managed, first child: drawn behind the rows
    Row named_;
    Row symbols_;
    // Where the fill was when the section changed, and how far it has slid
    // from there to the current button (0 … 1).
    Gdk::Rectangle fillFrom_;
    Gdk::Rectangle fillShown_;
    bool fillPlaced_ = false;
    std::unique_ptr<SpringValue> slide_;
    std::unique_ptr<LibraryFocusStop> stop_;
};

} // namespace tavro
