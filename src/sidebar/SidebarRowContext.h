// What a space page lends the rows it makes: the registry of its selectable
// rows, and the favicon store their icons read from. Rows hold the registry
// weakly; a row that outlives its page (while GTK tears the page down) finds
// it gone.
#pragma once

#include <memory>

namespace tavro {

class FaviconStore;
class SelectionRows;

struct SidebarRowContext {
    std::weak_ptr<SelectionRows> selectionRows;
    std::shared_ptr<FaviconStore> favicons;
};

} // namespace tavro
