#include "sidebar/BlockedNoteLayout.h"

namespace tavro {

namespace {

// The close button, or a capture glyph, the 2-point gap and the close button.
double trailingControlsWidth(bool isCapturing)
{
    return isCapturing ? 42 : 20;
}

} // namespace

BlockedNoteLayout::Form blockedNoteForm(const BlockedNoteRoom& room)
{
    using Form = BlockedNoteLayout::Form;
    if (room.titleWidth <= 0 || room.noteWidths.words <= 0 || room.rowWidth <= 0)
        return Form::compact;
    // Row padding, the favicon and its gap; then the note, its padding, the
    // controls beside it and the gaps around the trailing area.
    double available = room.rowWidth - 16 - 16 - 8;
    double needed = room.titleWidth + ((room.noteWidths.words + 4 + trailingControlsWidth(room.isCapturing)) + 8 + 12);
    return available >= needed ? Form::words : Form::compact;
}

double blockedNoteWidth(const BlockedNoteRoom& room)
{
    if (room.blockedCount < 1)
        return 0;
    return blockedNoteForm(room) == BlockedNoteLayout::Form::words ? room.noteWidths.words : room.noteWidths.compact;
}

double restingTrailingWidth(const BlockedNoteRoom& room)
{
    double note = blockedNoteWidth(room);
    if (note > 0)
        return note + 4 + trailingControlsWidth(room.isCapturing);
    return room.isCapturing ? 20 : 0;
}

} // namespace tavro
