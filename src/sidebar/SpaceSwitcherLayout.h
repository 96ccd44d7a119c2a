// How the space switcher lays out its strip for a number of spaces and a
// sidebar width: full symbols when they fit, dots for the spaces that are
// not current when only those fit, a scrolling strip otherwise; whether the
// centred strip comes close to the Library button; and what a symbol reads
// out for its place; where a symbol draws the line a dragged space would
// drop at.
#pragma once

#include "platform/Uuid.h"
#include "store/SidebarDropTarget.h"

#include <optional>
#include <string>

namespace tavro {

struct SwitcherLayout {
    enum class Mode { symbols, dots, scrolling };
    // The side of a symbol a dragged space would drop at, if any.
    enum class LineEdge { none, leading, trailing };

    static constexpr double symbolWidth = 22;
    static constexpr double dotWidth = 20;
    static constexpr double symbolGap = 2;
    static constexpr double leadingInset = 11;
    static constexpr double trailingInset = 8;
    // The Library and New Space buttons (26 each) and their two gaps.
    static constexpr double buttonsWidth = 56;
    static constexpr double libraryCloseness = 22;
    // The strip's capsule reaches this far beyond its first and last cell.
    static constexpr double stripInset = 3;
    // How far a clipped end of the scrolling strip fades in.
    static constexpr double edgeFadeLength = 56;

    // The width the strip has between the two buttons; 0 without a width.
    static double availableWidth(double sidebarWidth);
    static Mode mode(int spaceCount, double sidebarWidth);
    static bool spacesReachLibrary(int spaceCount, double availableWidth);
    // "2 of 5", "Current, 2 of 5" for position 1 of 5.
    static std::string positionText(int position, int count, bool isCurrent);
    // The insertion line of the symbol of `spaceID` for the window's hovered
    // target: before the space on its leading edge, after it on its trailing
    // edge, none for every other target.
    static LineEdge lineEdge(const std::optional<SidebarDropTarget>& hovered, const Uuid& spaceID);
    // How far the line stands out from the symbol's edge, negative toward
    // the leading side: into the gap between symbols, but never past the
    // ends of the scrolling strip, which would clip it.
    static double lineOffset(Mode, LineEdge, bool isFirst, bool isLast);
};

} // namespace tavro
