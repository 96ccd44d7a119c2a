// The sidebar's views taking part in drag and drop, one call each: the space
// page and the pinned grid as drop areas, the insertion lines and highlights
// that rows show while a drop would land next to or into them, and the
// pinned grid's gap. The space switcher's drop area is attached the same way.
#pragma once

#include "platform/Uuid.h"
#include "sidebar/SidebarDropZones.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Gtk {
class Widget;
}

namespace tavro {

class PinnedGrid;
class SpacePage;
class WindowState;

namespace SidebarDropHooks {

// The page takes entries, links and folders dropped onto its list, and
// scrolls by itself while a drag rests near its top or bottom edge.
void attachToPage(SpacePage&, std::shared_ptr<WindowState>);
// The grid, and the strip beneath it, take entries and links; a gap opens
// where they would land.
void attachToPinnedGrid(PinnedGrid&, std::shared_ptr<WindowState>);
// The gap's place among `tileCount` tiles while a drop hovers the grid.
std::optional<int> pinnedGridGap(const WindowState&, int tileCount);
// The switcher takes entries and links on a space's symbol and spaces
// between symbols; `slots` gives the symbols' extents in `area`'s coordinates.
void attachToSwitcher(Gtk::Widget& area, std::shared_ptr<WindowState>, std::function<std::vector<SwitcherSlot>()> slots);

// What a row shows for the window's hovered target.
enum class Indicator { none, lineAbove, lineBelow, highlight };
// Keeps the row's style classes "sidebar-drop-line-above", "…-below" and
// "sidebar-drop-highlight" in step with the hover of `window`.
void attachIndicator(Gtk::Widget& row, std::shared_ptr<WindowState>,
    std::function<Indicator(const SidebarDropTarget&)> indicatorFor);
void attachEntryIndicator(Gtk::Widget& row, std::shared_ptr<WindowState>, const Uuid& entryID);
// The line above or below the whole row (`row`), the highlight on its header.
void attachFolderIndicators(Gtk::Widget& row, Gtk::Widget& header, std::shared_ptr<WindowState>, const Uuid& folderID);
void attachNewTabIndicator(Gtk::Widget& row, std::shared_ptr<WindowState>, const Uuid& spaceID);

} // namespace SidebarDropHooks

} // namespace tavro
