// A rectangle in a sidebar view's own coordinates (origin top-left, y down),
// as the selection fill and the scroll reveal measure rows.
#pragma once

namespace tavro {

struct SidebarRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    bool operator==(const SidebarRect&) const = default;
};

} // namespace tavro
