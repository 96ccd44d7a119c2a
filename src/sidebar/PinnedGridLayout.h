// Where the tiles of the pinned grid stand: four equal columns six points
// apart that share the width of the pinned area, rows of 38-point tiles six
// points apart, with ten points above the grid and ten below it. With no
// pinned entries only the bottom margin stays.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct PinnedTileFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const PinnedTileFrame&) const = default;
};

namespace pinnedGrid {

inline constexpr int columns = 4;
inline constexpr double spacing = 6;
inline constexpr double tileHeight = 38;
inline constexpr double rowPitch = tileHeight + spacing;
inline constexpr double topMargin = 10;
inline constexpr double bottomMargin = 10;
inline constexpr double iconSide = 18;
// While a sidebar item is dragged and nothing is pinned, a strip this high
// stands over the area's bottom edge and takes drops as the grid does.
inline constexpr double dropStripHeight = 25;

// The width of one tile for an area `areaWidth` wide; never below 1.
double tileWidth(double areaWidth);
int rows(int tileCount);
// The height of the whole area, margins included.
double areaHeight(int tileCount);
// The frame of the tile at `index`, in the area's coordinates.
PinnedTileFrame tileFrame(int index, double areaWidth);

// Under Reduce Motion the tiles stay put and a thin upright marker shows
// where a drop hovering at `index` would land: in the middle of the spacing
// before the tile at that place, or after the last tile for a drop at the
// end. An index out of 0…tileCount is clamped; none without tiles.
std::optional<PinnedTileFrame> dropMarkerFrame(int index, int tileCount, double areaWidth);
// With no tiles, a line along the area's top edge, 4 in from either side.
PinnedTileFrame dropLineFrame(double areaWidth);
inline constexpr double dropMarkWidth = 2;

} // namespace pinnedGrid

// How a pinned tile is announced: the host of the pinned address, else of
// the tab's current address, lower-cased and without one leading "www.";
// the tab's title when neither has a host. So a tile keeps its site's name
// after its tab has navigated elsewhere.
std::string pinnedTileLabel(
    const std::optional<Url>& homeURL, const std::optional<Url>& tabURL, const std::string& displayTitle);

} // namespace tavro
