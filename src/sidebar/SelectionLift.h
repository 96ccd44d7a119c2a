// Whether the selected row of a space page is being dragged: the dragged
// entry is the selected one, or the dragged folder holds it. The selection
// fill dims under a lifted row as the row itself does.
#pragma once

#include "platform/Uuid.h"
#include "store/SidebarDragged.h"

#include <optional>

namespace tavro {

class BrowserStore;

bool isSelectionLifted(const std::optional<SidebarDragged>&, const Uuid& selectedEntryID, const BrowserStore&);

} // namespace tavro
