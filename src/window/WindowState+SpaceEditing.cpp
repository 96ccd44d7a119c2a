// Asking for the space editor: a new space from the switcher's New Space
// button, or an existing one from its space menu. The editor itself watches
// `isCreatingSpace` and `spaceInEditor` and ends them when it closes.
#include "window/WindowState.h"

#include "store/BrowserStore.h"

namespace tavro {

void WindowState::requestNewSpace()
{
    if (isClosed_)
        return;
    // One editor at a time: a space being edited gives way to the new one.
    if (spaceInEditor.get())
        setSpaceInEditor(nullptr);
    setIsCreatingSpace(true);
}

void WindowState::requestEditSpace(const Uuid& spaceID)
{
    if (isClosed_)
        return;
    auto space = store_->space(spaceID);
    if (!space)
        return;
    if (isCreatingSpace)
        setIsCreatingSpace(false);
    editSpace(space);
}

} // namespace tavro
