#include "sidebar/SidebarCommands.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "sidebar/AddressPillContent.h"
#include "store/BrowserStore.h"
#include "window/WindowState.h"

namespace tavro {

void userSelect(WindowState& window, const std::shared_ptr<SidebarEntry>& entry)
{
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
    if (window.isClosed() || !entry)
        return;
    userSelect(window, entry);
    // The site menu stands for the page's site; a page with none (a failed
    // load, a warning) has no menu to open.
    auto session = window.livePages()->existingSession(*entry);
    if (!session)
        return;
    auto page = siteSettingsPage(session->committedPage.get(), session->failure.get(), session->insecureWarning.get());
    if (page)
        window.setSiteMenu(page);
}

void toggleSidebarAnimated(WindowState& window)
{
    window.withAnimation(SharedAnimations::quickSpring, [&] { window.toggleSidebar(); });
}

} // namespace tavro
