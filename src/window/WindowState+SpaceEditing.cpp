// Opening and closing the space editor: the New Space button and Edit Space
// ask for it, and the editor ends the editing when it closes. The view shows
// the editor from `isCreatingSpace` and `spaceInEditor` alone, so the menu's
// commands, which set them, open it too.
#include "window/WindowState.h"

#include "store/BrowserStore.h"
#include "store/Space.h"

namespace tavro {

void WindowState::requestNewSpace()
{
    if (!isClosed_)
        setIsCreatingSpace(true);
}

void WindowState::requestEditSpace(const Uuid& spaceID)
{
    if (auto space = isClosed_ ? nullptr : store_->space(spaceID))
        editSpace(space);
}

void WindowState::endSpaceEditing()
{
    if (spaceInEditor.get())
        setSpaceInEditor(nullptr);
    if (isCreatingSpace)
        setIsCreatingSpace(false);
}

} // namespace tavro
