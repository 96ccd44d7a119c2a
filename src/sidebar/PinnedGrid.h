// The pinned tabs of a window, which every space shows: a grid of four
// columns of tiles under the address pill, in the store's pinned order. Tiles
// are kept by entry, so a tile that stays keeps its state when others come
// and go. The ring of the selected tile is drawn in the current space's
// accent. A drop hovering over the grid opens a gap tile where it would land
// (it fades and grows in, and the tiles slide to their new places, as they
// do whenever the pinned order changes);
// under Reduce Motion no tile moves and a thin marker in the accent shows the
// place instead (a line along the top edge while nothing is pinned). While a
// sidebar item is dragged and nothing is pinned, a transparent strip over the
// area's bottom edge takes drops too.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"
#include "sidebar/PinnedGridLayout.h"
#include "sidebar/SpringMotion.h"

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
    // Where each cell stands now, on its way from where it stood to where it
    // belongs; the cells are the tiles and the gap, with their places.
    void placeCells(const std::vector<std::pair<Gtk::Widget*, PinnedTileFrame>>& cells, int width);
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
    // The cells' motion: from `from_` to `to_` as `moves_` goes from 0 to 1,
    // and the gap's entrance from 0 (faded, smaller) to 1.
    std::map<Gtk::Widget*, PinnedTileFrame> from_, to_;
    int placedWidth_ = -1;
    bool allocating_ = false;
    bool gapWasShown_ = false;
    SpringMotion moves_;
    SpringMotion gapEntrance_;
    std::vector<Connection> connections_;
    Connection destroyConnection_;
};

} // namespace tavro
