// What a tab row knows of itself when it lays out its blocked note.
#pragma once

#include "sidebar/BlockedNoteWidths.h"

namespace tavro {

struct BlockedNoteRoom {
    double titleWidth = 0; // the title's natural width on one line
    double rowWidth = 0;
    BlockedNoteWidths noteWidths;
    int blockedCount = 0;
    bool isCapturing = false;
};

} // namespace tavro
