/*
 * Passes sidebar actions on to the window state, wrapping them in one quick spring except for
 * showBlocked(), which calls the window directly. The wrapped lambdas capture their arguments by
 * reference, so withAnimation must run them before it returns.
 */
#include "sidebar/SidebarCommands.h"

#include "store/BrowserStore.h"
#include "window/WindowState.h"

namespace tavro {

void userSelect(WindowState& window, const std::shared_ptr<SidebarEntry>& entry)
{
    // Checked before the animation starts, so a closed window or a null entry leaves the rename,
    // command bar and peek untouched.
    if (window.isClosed() || !entry)
        return;
    window.withAnimation(SharedAnimations::quickSpring, [&] {
        if (window.editingFolderID.get())
            window.setEditingFolderID(std::nullopt);
        window.dismissCommandBar();
        window.select(entry);
        if (window.isSidebarPeeking.get())
            window.endPeek();
    });
}

void closeEntryAnimated(WindowState& window, const std::shared_ptr<SidebarEntry>& entry)
{
    window.withAnimation(SharedAnimations::quickSpring, [&] { window.closeEntry(entry, true); });
}

void showBlocked(WindowState& window, const std::shared_ptr<SidebarEntry>& entry)
{
    window.showBlocked(entry);
}

void toggleSidebarAnimated(WindowState& window)
{
    window.withAnimation(SharedAnimations::quickSpring, [&] { window.toggleSidebar(); });
}

} // namespace tavro
