// The sidebar's own commands on a window: each runs one or two window-state
// operations inside the spring the sidebar animates that change with.
#pragma once

#include <memory>

namespace tavro {

class SidebarEntry;
class WindowState;

// A click on an entry: ends a folder rename, dismisses the command bar,
// selects the entry and ends a sidebar peek, inside the quick spring.
void userSelect(WindowState&, const std::shared_ptr<SidebarEntry>&);
// Closes the entry and remembers it for Reopen Closed Tab.
void closeEntryAnimated(WindowState&, const std::shared_ptr<SidebarEntry>&);
// Selects the entry and opens the site menu on its page's blocked items.
void showBlocked(WindowState&, const std::shared_ptr<SidebarEntry>&);
// Hides or shows the sidebar inside the quick spring; the browser window and
// the sidebar peek use it too.
void toggleSidebarAnimated(WindowState&);

} // namespace tavro
