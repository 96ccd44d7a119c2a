// The identity of one selectable row for the selection fill: the entry and
// the folder that lists it (none for a loose tab). A tab moved into or out of
// a folder is a new row, so the fill never slides across that move.
#pragma once

#include "platform/Uuid.h"

#include <compare>
#include <optional>

namespace tavro {

struct SelectionFillKey {
    Uuid id;
    std::optional<Uuid> list;

    auto operator<=>(const SelectionFillKey&) const = default;
};

} // namespace tavro
