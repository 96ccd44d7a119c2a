// Makes a sidebar row a drag source: the drag carries the row's item under the
// program's own type (and a tab's address as a uri-list for other programs),
// shows the row itself (or a preview the caller makes) as the drag icon,
// records the drag in the shared drag session, and ends that session when the
// toolkit says the drag is over. The row dims while its item is dragged, in
// every window.
#pragma once

#include "platform/Url.h"
#include "store/SidebarDragged.h"

#include <functional>
#include <optional>

typedef struct _GdkDrag GdkDrag;

namespace Gtk {
class Widget;
}

namespace tavro {

namespace SidebarDragSource {

// Drags start on `grip` (the row's button, whose own click the drag then
// cancels) and show `row`, which dims while its item is dragged. `link` gives
// a dragged tab's address now (none: no uri-list is offered).
void attach(Gtk::Widget& grip, Gtk::Widget& row, SidebarDragged, std::function<std::optional<Url>()> link = nullptr);
// The same for a widget that is its own grip and whose drag shows another
// widget: `make` gives a new (managed) one at each drag's start, with its
// point (`hotspotX`, `hotspotY`) under the pointer.
struct Preview {
    std::function<Gtk::Widget*()> make;
    int hotspotX = 0;
    int hotspotY = 0;
};
void attach(Gtk::Widget& grip, SidebarDragged, Preview);
// Only the dimming: the widget settles to `liftedOpacity` while its item is
// dragged and back after, with the settle spring (at once without
// animations); its "sidebar-lifted" class follows the drag at once.
void attachLifted(Gtk::Widget&, SidebarDragged);
// The drag this process has going, none between drags. A drop whose drag is
// not this one came from another process and is read from its payload.
GdkDrag* currentDrag();

inline constexpr double liftedOpacity = 0.35;

} // namespace SidebarDragSource

} // namespace tavro
