// A small schematic browser window in a theme, a window style and a sidebar
// side: backdrop (or a stylised desktop for the see-through style), sidebar
// with its address pill, pinned tiles, tab rows and space symbols, the page
// card and the three window buttons. Decoration only: it takes no clicks and
// is hidden from assistive technologies. Keeps the proportions 1.6 : 1.
#pragma once

#include "store/SidebarSide.h"
#include "store/SpaceTheme.h"
#include "store/WindowStyle.h"

#include <gtkmm/widget.h>

#include <string>
#include <vector>

namespace tavro {

class WindowPicture : public Gtk::Widget {
public:
    static constexpr double aspectRatio = 1.6;

    WindowPicture(SpaceTheme, WindowStyle, SidebarSide, std::vector<std::string> spaceSymbols);

    void setSide(SidebarSide);
    void setTheme(const SpaceTheme&);
    void setStyle(WindowStyle);
    void setSpaceSymbols(std::vector<std::string>);

    // Where the parts go in a picture `width` wide, in points from its top
    // left corner: x, y, width, height.
    struct Rect {
        double x, y, width, height;
        bool operator==(const Rect&) const = default;
    };
    struct Layout {
        Rect pageCard;
        std::optional<Rect> sidebarCard;
        Rect sidebarContent; // the address pill's left, top and width; height unused
        Rect symbolRow;
    };
    static Layout layout(double width, WindowStyle, SidebarSide);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    SpaceTheme theme_;
    WindowStyle style_;
    SidebarSide side_;
    std::vector<std::string> spaceSymbols_;
};

} // namespace tavro
