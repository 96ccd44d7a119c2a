// The product mark as the desktop's tray shows it: the central 18 × 18
// points of the 30-point mark, without glow or plate, as pictures at 1× and
// 2× for the tray item. Made once, on first use, after GTK has started.
#pragma once

#include "platform/StatusNotifierItem.h"

#include <vector>

namespace tavro {

struct TavroMenuBarIcon {
    static constexpr int size = 18; // points
    static constexpr double markSize = 30;

    static const std::vector<StatusNotifierItem::Pixmap>& pixmaps();
    // One picture at the scale (pixels per point).
    static StatusNotifierItem::Pixmap render(int scale);
};

} // namespace tavro
