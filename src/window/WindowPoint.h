// A point in a window's content, in points, measured from its top left.
#pragma once

namespace tavro {

struct WindowPoint {
    double x = 0;
    double y = 0;

    bool operator==(const WindowPoint&) const = default;
};

} // namespace tavro
