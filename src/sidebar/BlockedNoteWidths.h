// The natural widths of the note in its two forms, measured by the note
// itself for a count of at least 1, so the row knows them before the first
// blocked item arrives.
#pragma once

namespace tavro {

struct BlockedNoteWidths {
    double words = 0;
    double compact = 0;
    bool operator==(const BlockedNoteWidths&) const = default;
};

} // namespace tavro
