/*
 * Stateless arithmetic that fits the strip by trying the widest form first, so the layout follows
 * from the count and width alone.
 */
#include "sidebar/SpaceSwitcherLayout.h"

namespace tavro {

namespace {

// Needs n of at least 1, which callers check first; 5 symbols take 22 * 5 + 2 * 4 = 118.
double symbolsWidth(int n)
{
    return SwitcherLayout::symbolWidth * n + SwitcherLayout::symbolGap * (n - 1);
}

// The current space as a symbol, the others as dots, no gaps.
double dotsWidth(int n)
{
    return SwitcherLayout::dotWidth * (n - 1) + SwitcherLayout::symbolWidth;
}

} // namespace

double SwitcherLayout::availableWidth(double sidebarWidth)
{
    // A very narrow sidebar gives a negative width, which the callers treat like none.
    return sidebarWidth > 0 ? sidebarWidth - leadingInset - trailingInset - buttonsWidth : 0;
}

SwitcherLayout::Mode SwitcherLayout::mode(int n, double sidebarWidth)
{
    if (n <= 0)
        return Mode::symbols;
    double a = availableWidth(sidebarWidth);
    // At a sidebar width of 240, 165 is left: 8 spaces need 190 as symbols but 162 as dots, while
    // 9 need 182 even as dots and scroll.
    if (a <= 0 || a >= symbolsWidth(n))
        return Mode::symbols;
    if (a >= dotsWidth(n))
        return Mode::dots;
    return Mode::scrolling;
}

bool SwitcherLayout::spacesReachLibrary(int n, double a)
{
    if (n <= 0 || a <= 0)
        return false;
    double e = symbolsWidth(n), f = dotsWidth(n);
    // A scrolling strip uses all the width, so it always counts as close. With 165 available, 5
    // symbols leave 23.5 on each side and 6 leave 11.5.
    double used = a >= e ? e : a >= f ? f : a;
    return (a - used) / 2 < libraryCloseness;
}

std::string SwitcherLayout::positionText(int position, int count, bool isCurrent)
{
    auto text = std::to_string(position + 1) + " of " + std::to_string(count);
    return isCurrent ? "Current, " + text : text;
}

SwitcherLayout::LineEdge SwitcherLayout::lineEdge(const std::optional<SidebarDropTarget>& hovered, const Uuid& spaceID)
{
    if (!hovered || hovered->id != spaceID)
        return LineEdge::none;
    if (hovered->kind == SidebarDropTarget::Kind::beforeSpace)
        return LineEdge::leading;
    if (hovered->kind == SidebarDropTarget::Kind::afterSpace)
        return LineEdge::trailing;
    return LineEdge::none;
}

double SwitcherLayout::lineOffset(Mode mode, LineEdge edge, bool isFirst, bool isLast)
{
    if (edge == LineEdge::none)
        return 0;
    bool atStripEnd = edge == LineEdge::leading ? isFirst : isLast;
    // Symbols have a gap of 2 to stand in; dots touch, so the line goes just 1 over the neighbour.
    double outward = mode == Mode::symbols ? 2 : mode == Mode::scrolling && atStripEnd ? 0 : 1;
    return edge == LineEdge::leading ? -outward : outward;
}

} // namespace tavro
