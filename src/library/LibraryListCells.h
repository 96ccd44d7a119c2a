// What every Library list does with the cells of its rows: a cell bound to a
// row is lit while that row is the highlighted one.
#pragma once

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

} // namespace tavro
