// What every Library list does with the cells of its rows: a cell bound to a
// row is lit while that row is the highlighted one, and the list scrolls the
// highlighted row into view.
#pragma once

#include "store/LibraryListLayout.h"
#include "store/ListScroll.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>
#include <set>

namespace tavro {

// A cell was bound to a row (or let go of one); `idOf(cell)` gives its
// row's id, if any.
template <typename Cell, typename ID, typename IDOf>
void lightBoundCell(std::set<Cell*>& cells, Cell* cell, bool bound, const std::optional<ID>& highlighted, IDOf idOf)
{
    if (!bound) {
        cells.erase(cell);
        cell->setHighlighted(false);
        return;
    }
    cells.insert(cell);
    auto id = idOf(cell);
    cell->setHighlighted(id && id == highlighted);
}

// The highlight moved: every bound cell is lit again.
template <typename Cell, typename ID, typename IDOf>
void lightBoundCells(const std::set<Cell*>& cells, const std::optional<ID>& highlighted, IDOf idOf)
{
    for (auto* cell : cells) {
        auto id = idOf(cell);
        cell->setHighlighted(id && id == highlighted);
    }
}

// Scrolls `scroller` as little as brings the highlighted row of `layout` into view.
template <typename ID>
void revealInList(Gtk::ScrolledWindow& scroller, const LibraryListLayout<ID>& layout, const ID& highlighted)
{
    auto adjustment = scroller.get_vadjustment();
    ListScroll scroll { adjustment->get_value(), adjustment->get_page_size(), adjustment->get_upper() };
    if (auto offset = layout.revealOffset(highlighted, scroll))
        adjustment->set_value(*offset);
}

} // namespace tavro
