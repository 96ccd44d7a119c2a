// The pinned tabs of a window, which every space shows: a grid of four
// columns of tiles under the address pill, in the store's pinned order. Tiles
// are kept by entry, so a tile that stays keeps its state when others come
// and go. The ring of the selected tile is drawn in the current space's
// accent. A drop hovering over the grid opens a gap tile where it would land;
// under Reduce Motion no tile moves and a thin marker in the accent shows the
// place instead (a line along the top edge while nothing is pinned). While a
// sidebar item is dragged and nothing is pinned, a transparent strip over the
// area's bottom edge takes drops too.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class FaviconStore;
class PinnedTile;
class WindowState;

class PinnedGrid : public Gtk::Widget {
public:
    PinnedGrid(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore>);
    ~PinnedGrid() override;

    // The tiles in their order.
    const std::vector<PinnedTile*>& tiles() const { return tiles_; }
    PinnedTile* tile(const Uuid& entryID) const;
    // The placeholder tile of a hovering drop, shown while it has a place.
    Gtk::Widget& gap() { return *gap_; }
    // The drop strip, shown only while it takes drops.
    Gtk::Widget& dropStrip() { return *dropStrip_; }
    // Under Reduce Motion, the marks of a hovering drop: the upright marker
    // beside a tile, and the line over an empty grid.
    Gtk::Widget& dropMarker() { return *dropMarker_; }
    Gtk::Widget& dropLine() { return *dropLine_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void refreshTiles();
    void refreshAccent();
    void refreshDropStrip();
    void placeDropMarks(int width);
    // The gap's place among the tiles, none while no drop hovers the grid
    // or under Reduce Motion.
    std::optional<int> gapIndex() const;

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    std::vector<PinnedTile*> tiles_; // children, unparented when they go
    Gtk::Widget* gap_ = nullptr; // managed child
    Gtk::Widget* dropStrip_ = nullptr; // managed child
    Gtk::Widget* dropMarker_ = nullptr; // managed child
    Gtk::Widget* dropLine_ = nullptr; // managed child
    std::string accentClass_;
    std::vector<Connection> connections_;
    Connection destroyConnection_;
};

} // namespace tavro
