/*
 * Plain arithmetic for the grid's places, plus the spoken name of a tile. The frames all build on
 * tileWidth() and tileFrame(), so tiles, gap and marker line up.
 */
#include "sidebar/PinnedGridLayout.h"

#include <algorithm>
#include <cctype>

namespace tavro {

namespace pinnedGrid {

double tileWidth(double areaWidth)
{
    // A width of 218 gives (218 - 18) / 4 = 50.
    return std::max(1.0, (areaWidth - spacing * (columns - 1)) / columns);
}

int rows(int tileCount)
{
    // Rounds up: four tiles need one row, five need two. A negative count is taken as zero.
    return (std::max(tileCount, 0) + columns - 1) / columns;
}

double areaHeight(int tileCount)
{
    int count = rows(tileCount);
    if (count == 0)
        return bottomMargin;
    return topMargin + count * tileHeight + (count - 1) * spacing + bottomMargin;
}

PinnedTileFrame tileFrame(int index, double areaWidth)
{
    double width = tileWidth(areaWidth);
    int column = index % columns;
    int row = index / columns;
    return { (width + spacing) * column, topMargin + row * rowPitch, width, tileHeight };
}

std::optional<PinnedTileFrame> dropMarkerFrame(int index, int tileCount, double areaWidth)
{
    if (tileCount < 1)
        return std::nullopt;
    int place = std::clamp(index, 0, tileCount);
    bool after = place == tileCount;
    // The tile the marker stands beside.
    auto beside = tileFrame(after ? tileCount - 1 : place, areaWidth);
    // At a width of 218, index 1 gives 56 - 3 = 53, so the marker covers 52 to 54. At index 0 it
    // lies left of the area, from -4 to -2.
    double middle = after ? beside.x + beside.width + spacing / 2 : beside.x - spacing / 2;
    return PinnedTileFrame { middle - dropMarkWidth / 2, beside.y, dropMarkWidth, tileHeight };
}

PinnedTileFrame dropLineFrame(double areaWidth)
{
    // Half the line lies above the area's edge.
    return { 4, -dropMarkWidth / 2, std::max(areaWidth - 8, 0.0), dropMarkWidth };
}

} // namespace pinnedGrid

std::string pinnedTileLabel(
    const std::optional<Url>& homeURL, const std::optional<Url>& tabURL, const std::string& displayTitle)
{
    for (auto* address : { &homeURL, &tabURL }) {
        // An address that is missing or has no host passes the turn to the next one.
        if (!*address || !(*address)->host() || (*address)->host()->empty())
            continue;
        std::string host = *(*address)->host();
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (host.starts_with("www."))
            host.erase(0, 4);
        return host;
    }
    return displayTitle;
}

} // namespace tavro
