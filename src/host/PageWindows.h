// What the live pages ask of the open windows: which window shows an entry
// and its space, the space chosen last, and what a page's doings make a
// window do (show a tab a page opened, close a tab its page closed, notice a
// changed page). The window registry implements it and registers itself with
// the live pages, which hold it weakly: without it no window shows anything,
// and a tab closed by its page is closed by the store directly.
#pragma once

#include "platform/Uuid.h"

#include <memory>
#include <optional>

namespace tavro {

class PageSession;
class SidebarEntry;

class PageWindows {
public:
    virtual ~PageWindows() = default;

    // The current space of the window that shows the entry.
    virtual std::optional<Uuid> spaceOfWindowShowing(const Uuid& entryID) const = 0;
    virtual std::optional<Uuid> windowIDShowing(const Uuid& entryID) const = 0;
    // The space the person chose last, in any window.
    virtual std::optional<Uuid> lastUsedSpaceID() const = 0;
    // The window that shows `opener` selects `opened`, as opened from it.
    virtual void openInForeground(const std::shared_ptr<SidebarEntry>& opened,
        const std::shared_ptr<SidebarEntry>& opener) = 0;
    // The entry's page closed its own window; the tab is not kept for
    // Reopen Closed Tab.
    virtual void closeForItsPage(const std::shared_ptr<SidebarEntry>&) = 0;
    virtual void sessionChanged(const std::shared_ptr<PageSession>&) = 0;
};

} // namespace tavro
