// The space editor's request: what the window asks its view to show, from
// the New Space button and Edit Space, until the editor closes.
#include "window/WindowState.h"

#include "store/BrowserStore.h"
#include "store/Space.h"

namespace tavro {

void WindowState::requestNewSpace()
{
    if (isClosed_)
        return;
    if (spaceInEditor.get())
        setSpaceInEditor(nullptr);
    setIsCreatingSpace(true);
    spaceEditRequest.set(SpaceEditRequest { SpaceEditRequest::Kind::newSpace, std::nullopt });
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
    if (spaceInEditor.get() == space)
        spaceEditRequest.set(SpaceEditRequest { SpaceEditRequest::Kind::edit, spaceID });
}

void WindowState::endSpaceEditing()
{
    spaceEditRequest.set(std::nullopt);
    if (spaceInEditor.get())
        setSpaceInEditor(nullptr);
    if (isCreatingSpace)
        setIsCreatingSpace(false);
}

} // namespace tavro
