// How a tab row fits its blocked note: in words ("12 blocked") when the title
// leaves room for them, else compact (a hand and "12"), and how much room the
// row keeps for its trailing controls while the pointer is elsewhere.
#pragma once

#include "sidebar/BlockedNoteRoom.h"

namespace tavro {

struct BlockedNoteLayout {
    enum class Form { words, compact };
};

// Compact until all three widths have been measured.
BlockedNoteLayout::Form blockedNoteForm(const BlockedNoteRoom&);
// 0 without a note.
double blockedNoteWidth(const BlockedNoteRoom&);
// The note, its 4-point padding and the glyph or close button beside it; a
// capture glyph alone when there is no note; nothing otherwise.
double restingTrailingWidth(const BlockedNoteRoom&);

} // namespace tavro
