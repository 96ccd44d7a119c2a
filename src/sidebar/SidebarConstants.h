// The measures the sidebar's views share. Fonts and colours live in the
// sidebar's style sheet under the same names; these are the lengths that
// layout and drawing code compute with.
#pragma once

namespace tavro::sidebarConstants {

// How far the design kit's small raised shadow reaches beyond its shape
// (radius 3 plus y offset 1): clips around raised rows leave this much room.
inline constexpr double raisedShadowReach = 4.0;
// Tab rows, folder headers and the New Tab row.
inline constexpr int rowHeight = 32;
// The padding at each side of a row, inside its fill.
inline constexpr int rowHorizontalPadding = 8;
inline constexpr int titleRowHeight = 28;
inline constexpr int rowSpacing = 2;
inline constexpr int folderIndent = 14;
inline constexpr int pagePadding = 8;
// How far a cut-off end of a space page fades.
inline constexpr double scrollFadeLength = 18;
inline constexpr int addressPillHeight = 30;

} // namespace tavro::sidebarConstants
