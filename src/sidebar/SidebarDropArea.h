// Hosts a sidebar drop area on a widget: turns the toolkit's drop events into
// the calls of a `SidebarDropDelegate`, reads a drop's data within the limits
// of its type, and, for a scrolling area, scrolls by itself while the pointer
// rests near an edge (working out the target again after every step, since
// the toolkit reports no motion while the pointer rests).
#pragma once

#include "store/ListScroll.h"
#include "window/SidebarDropDelegate.h"

#include <functional>
#include <memory>
#include <optional>

typedef struct _GdkDrag GdkDrag;
typedef struct _GdkDrop GdkDrop;

namespace Gtk {
class Widget;
}

namespace tavro {

class WindowState;

namespace SidebarDropArea {

struct Options {
    SidebarDropDelegate::Owns owns;
    // The target under a point in the area's coordinates.
    SidebarDropDelegate::Target target;
    // For a scrolling area: its scroll geometry and how to scroll it. The
    // area's coordinates are then those of its visible part.
    std::function<ListScroll()> readScroll;
    std::function<void(double)> scrollTo;
};

// The area keeps what it needs for as long as the widget lives.
void attach(Gtk::Widget& area, std::shared_ptr<WindowState>, Options);

// Tells the areas that this process's drag has ended, dropped or not.
void dragEnded(GdkDrag*);

// What a toolkit drop offers, and whether its drag is this process's own.
SidebarDropInfo infoOf(GdkDrop*);
// Reads one type of a drop's data; none when it cannot be read, is longer
// than `limit` bytes or the drop went away. The reply comes on the main loop.
void read(GdkDrop*, const char* mimeType, size_t limit, std::function<void(std::optional<std::string>)> reply);

} // namespace SidebarDropArea

} // namespace tavro
