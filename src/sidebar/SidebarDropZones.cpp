/*
 * Turns a pointer position and measured extents into a drop target, or into none where a drop has
 * no place. There is one rule each for entries and links on a page, folders on a page, the
 * switcher and the pinned grid. They keep no state, and those that depend on order sort a copy
 * first, so callers may pass extents in any order.
 */
#include "sidebar/SidebarDropZones.h"

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

double middle(const SidebarDropZone& zone)
{
    return (zone.minY + zone.maxY) * 0.5;
}

SidebarDropTarget inside(const SidebarDropZone& zone, double y)
{
    // A tab is split at its middle: for one from 40 to 72, y 55 means before it and y 56 after it.
    // The other kinds give one target over their whole height.
    switch (zone.kind) {
    case SidebarDropZone::Kind::tab:
        return y < middle(zone) ? SidebarDropTarget::beforeEntry(zone.id) : SidebarDropTarget::afterEntry(zone.id);
    case SidebarDropZone::Kind::folder:
        return SidebarDropTarget::intoFolder(zone.id);
    case SidebarDropZone::Kind::newTab:
        return SidebarDropTarget::todayTop(zone.id);
    }
    return SidebarDropTarget::todayTop(zone.id);
}

// Beside a folder header there is no place: an entry goes into a folder only
// over its header.
std::optional<SidebarDropTarget> beside(const SidebarDropZone& zone, double y)
{
    if (zone.kind == SidebarDropZone::Kind::folder)
        return std::nullopt;
    return inside(zone, y);
}

} // namespace

std::optional<SidebarDropTarget> entryDropTarget(
    std::vector<SidebarDropZone> zones, const Uuid& spaceID, const std::optional<Uuid>& lastLooseEntryID, double y)
{
    std::stable_sort(zones.begin(), zones.end(), [](auto& a, auto& b) { return a.minY < b.minY; });
    auto fallback = lastLooseEntryID ? SidebarDropTarget::afterEntry(*lastLooseEntryID) : SidebarDropTarget::todayTop(spaceID);
    if (zones.empty())
        return SidebarDropTarget::todayTop(spaceID);
    // Both edges belong to a row, so only a pointer strictly past the last bottom edge counts as
    // below.
    if (y > zones.back().maxY)
        return fallback;
    if (y < zones.front().minY)
        return beside(zones.front(), y);
    // Where two rows touch, the shared edge goes to the upper one, which comes first in the sorted
    // order.
    for (auto& zone : zones) {
        if (zone.minY <= y && y <= zone.maxY)
            return inside(zone, y);
    }
    // From here the pointer is in a gap between rows, and `next` is the first row starting below
    // it.
    auto next = std::find_if(zones.begin(), zones.end(), [&](auto& zone) { return zone.minY > y; });
    if (next == zones.end() || next == zones.begin())
        return fallback;
    auto& previous = *(next - 1);
    double above = y - previous.maxY;
    // Each candidate is probed at its edge facing the pointer, so a tab above gives "after" and a
    // tab below "before". With tabs at 0–30 and 40–70, y 33 lands after the first and y 36 before
    // the second.
    double below = next->minY - y;
    // The nearer row wins; a tie goes to the row above.
    std::pair<const SidebarDropZone*, double> candidates[2] = { { &previous, previous.maxY }, { &*next, next->minY } };
    if (below < above)
        std::swap(candidates[0], candidates[1]);
    // A folder header is passed over even when it is nearer, leaving the gap to the row on the
    // other side. Between two headers there is no target.
    for (auto& [zone, probe] : candidates) {
        if (zone->kind != SidebarDropZone::Kind::folder)
            return beside(*zone, probe);
    }
    return std::nullopt;
}

std::optional<SidebarDropTarget> folderDropTarget(const std::vector<SidebarDropZone>& zones, double y)
{
    std::vector<SidebarDropZone> folders;
    std::copy_if(zones.begin(), zones.end(), std::back_inserter(folders),
        [](auto& zone) { return zone.kind == SidebarDropZone::Kind::folder; });
    std::stable_sort(folders.begin(), folders.end(), [](auto& a, auto& b) { return a.minY < b.minY; });
    if (folders.empty() || y < folders.front().minY)
        return std::nullopt;
    auto newTab = std::find_if(zones.begin(), zones.end(), [](auto& zone) { return zone.kind == SidebarDropZone::Kind::newTab; });
    if (newTab != zones.end() && y >= newTab->minY)
        return std::nullopt;
    // A match is certain, as the check above has ruled out a pointer over the first folder's top.
    auto last = std::find_if(folders.rbegin(), folders.rend(), [&](auto& zone) { return zone.minY <= y; });
    // Only the upper half of the header means before. For a header at 100–130, y 114 gives before,
    // while y 115 and everything down to the next folder or the New Tab row gives after.
    if (y <= last->maxY && y < middle(*last))
        return SidebarDropTarget::beforeFolder(last->id);
    return SidebarDropTarget::afterFolder(last->id);
}

std::optional<SidebarDropTarget> switcherDropTarget(std::vector<SwitcherSlot> slots, SidebarDropKind kind, double x)
{
    std::stable_sort(slots.begin(), slots.end(), [](auto& a, auto& b) { return a.minX < b.minX; });
    switch (kind) {
    case SidebarDropKind::entry:
    case SidebarDropKind::link:
        for (auto& slot : slots) {
            if (slot.minX <= x && x <= slot.maxX)
                return SidebarDropTarget::space(slot.id);
        }
        return std::nullopt;
    case SidebarDropKind::folder:
        return std::nullopt;
    case SidebarDropKind::space:
        if (slots.empty())
            return std::nullopt;
        // The first symbol whose middle lies right of the pointer takes the space before it. With
        // symbols at 0–20 and 30–50, x 9 is before the first, x 10 to 39 before the second, and x
        // 40 after it.
        for (auto& slot : slots) {
            if ((slot.minX + slot.maxX) * 0.5 > x)
                return SidebarDropTarget::beforeSpace(slot.id);
        }
        return SidebarDropTarget::afterSpace(slots.back().id);
    }
    return std::nullopt;
}

std::optional<SidebarDropTarget> pinnedGridDropTarget(
    SidebarDropKind kind, bool hasTopMargin, int pinnedCount, double x, double y, double width)
{
    if (kind == SidebarDropKind::folder || kind == SidebarDropKind::space)
        return std::nullopt;
    if (pinnedCount < 1)
        return SidebarDropTarget::pinnedGrid(0);
    // Four tiles share the width left by three gaps of 6: a width of 418 gives tiles of 100,
    // starting 106 apart. The lower bound keeps a tile's width positive in a very narrow grid.
    double tile = std::max(1.0, (width - 18) * 0.25);
    int column = std::clamp(int(std::floor(x / (6 + tile))), 0, 3);
    int row = int(std::floor((y - (hasTopMargin ? 10 : 0)) / 44));
    int index = std::max(row, 0) * 4 + column;
    // The right half of a tile means the place after it. At width 418 with the margin, x 270 and y
    // 60 give column 2, row 1 and index 6, raised to 7 because 58 is past 50; with 5 pinned
    // entries the clamp makes it 5.
    if (x - (6 + tile) * column >= tile * 0.5)
        ++index;
    return SidebarDropTarget::pinnedGrid(std::clamp(index, 0, pinnedCount));
}

} // namespace tavro
