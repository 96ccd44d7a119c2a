// What a window does to the pop-up attached to its selected tab: close it, or
// turn it into a tab of its own. The live pages hold the pop-up; the window
// only picks which one and shows the result.
#include "window/WindowState.h"

#include "host/LivePages.h"
#include "store/SidebarEntry.h"

namespace tavro {

std::shared_ptr<SidebarEntry> WindowState::entryWithPopup() const
{
    if (isClosed_)
        return nullptr;
    auto entry = selectedEntry();
    if (!entry || !livePages_->attachedPopup(*entry))
        return nullptr;
    return entry;
}

void WindowState::closePopup(const SidebarEntry& entry)
{
    livePages_->detachPopup(entry.tabID());
}

std::shared_ptr<SidebarEntry> WindowState::movePopupToNewTab(const SidebarEntry& entry)
{
    auto moved = livePages_->movePopupToNewTab(entry);
    if (moved)
        showOpenedEntry(moved);
    return moved;
}

} // namespace tavro
