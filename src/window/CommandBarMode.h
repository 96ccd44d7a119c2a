// Why a window's command bar is open: to open what is typed in a new tab (the
// bar stands in for the tab that does not exist yet), or to edit the address
// of the selected tab.
#pragma once

namespace tavro {

enum class CommandBarMode { newTab, editCurrent };

} // namespace tavro
