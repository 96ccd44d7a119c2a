// What a space page lends the rows it makes: the registry of its selectable
// rows. Rows hold it weakly; a row that outlives its page (while GTK tears
// the page down) finds it gone.
#pragma once

#include <memory>

namespace tavro {

class SelectionRows;

struct SidebarRowContext {
    std::weak_ptr<SelectionRows> selectionRows;
};

} // namespace tavro
