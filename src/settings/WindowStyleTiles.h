// The window-style chooser: one tile per style, each a window picture in the
// person's theme, side and space symbols with its caption; the chosen tile
// carries the ring. Shows exactly what it is given: the caller keeps the
// choice and passes it back with `setChosen`.
#pragma once

#include "design/RingGlide.h"
#include "store/SidebarSide.h"
#include "store/SpaceTheme.h"
#include "store/WindowStyle.h"

#include <gtkmm/grid.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Label;
}

namespace tavro {

class WindowPicture;

class WindowStyleTiles : public Gtk::Grid {
public:
    WindowStyleTiles(SpaceTheme, SidebarSide, std::vector<std::string> spaceSymbols, WindowStyle chosen, int columns,
        std::function<void(WindowStyle)> onChoose);

    static std::string_view title(WindowStyle);
    // The styles of each row for that many columns (below 1 counts as 1).
    static std::vector<std::vector<WindowStyle>> rows(int columns);

    void setChosen(WindowStyle);
    void setSide(SidebarSide);
    Gtk::Button& tile(WindowStyle style) { return *tiles_[size_t(WindowStyle::Case(style))].button; }
    // The padded picture the ring covers when that style is chosen.
    Gtk::Widget& ringFrame(WindowStyle style) { return *tiles_[size_t(WindowStyle::Case(style))].frame; }
    const RingGlide& ring() const { return ring_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    struct Tile {
        Gtk::Button* button;
        Gtk::Widget* frame;
        Gtk::Label* caption;
        WindowPicture* picture;
    };
    std::vector<Tile> tiles_;
    std::function<void(WindowStyle)> onChoose_;
    RingGlide ring_ { *this };
};

} // namespace tavro
