// The space a window shows: switching by id, by position and to the next or
// previous space, repairing a current space that no longer exists, and
// deleting a space (at once when it holds no tabs, else after the person
// confirms).
#include "window/WindowState.h"

#include "store/BrowserStore.h"
#include "window/WindowRegistry.h"

#include <algorithm>

namespace tavro {

void WindowState::switchToSpace(const Uuid& spaceID, bool remember)
{
    if (isClosed_ || spaceID == currentSpaceID.get() || !store_->space(spaceID))
        return;
    setCurrentSpaceID(spaceID);
    if (remember)
        rememberCurrentSpace();

    auto entry = rememberedEntry(spaceID);
    if (!entry) {
        auto visible = store_->visibleEntries(spaceID);
        auto free = std::find_if(visible.begin(), visible.end(),
            [&](auto& candidate) { return !isShownByAnotherWindow(candidate->id()); });
        if (free != visible.end())
            entry = *free;
    }
    if (!entry) {
        setSelectedEntryID(std::nullopt);
        return;
    }
    if (remember)
        select(entry);
    else
        show(entry, false);
}

void WindowState::switchToSpaceNumber(int position)
{
    auto& spaces = store_->spaces();
    if (position < 0 || size_t(position) >= spaces.size() || isClosed_)
        return;
    switchToSpace(spaces[position]->id(), true);
}

void WindowState::stepSpace(bool forward)
{
    if (isClosed_)
        return;
    Uuid current = validCurrentSpaceID();
    auto& spaces = store_->spaces();
    int count = int(spaces.size());
    if (count < 2)
        return;
    auto position = std::find_if(spaces.begin(), spaces.end(), [&](auto& space) { return space->id() == current; });
    if (position == spaces.end())
        return;
    int i = int(position - spaces.begin());
    int target = forward ? (i + 1 + count) % count : (i - 1 + count) % count;
    Uuid targetID = spaces[target]->id();
    if (!isClosed_)
        switchToSpace(targetID, true);
}

Uuid WindowState::validCurrentSpaceID()
{
    if (!store_->space(currentSpaceID))
        leaveVanishedSpace(true);
    return currentSpaceID;
}

void WindowState::requestDeleteCurrentSpace(const std::shared_ptr<Space>& space)
{
    if (isClosed_ || !space || store_->spaces().size() < 2 || !store_->hasSpace(*space))
        return;
    // Pinned tabs belong to no space, so a space holding only those is empty.
    if (store_->spaceEntries(space->id()) == 0) {
        store_->deleteSpace(space);
        return;
    }
    setSpacePendingDeletion(space);
}

void WindowState::confirmSpaceDeletion()
{
    auto space = spacePendingDeletion.get();
    if (!space)
        return;
    setSpacePendingDeletion(nullptr);
    if (!isClosed_ && store_->spaces().size() >= 2 && store_->hasSpace(*space))
        store_->deleteSpace(space);
}

} // namespace tavro
