// What a space page lends the rows it makes: the registry of its selectable
// rows, the favicon store their icons read from, and the feed that tells
// them of selection and pop-up changes (a row without one listens to the
// window itself). Rows hold the registry weakly; a row that outlives its page
// (while GTK tears the page down) finds it gone.
#pragma once

#include <memory>

namespace tavro {

class FaviconStore;
class SelectionRows;
struct SpacePageFeed;

struct SidebarRowContext {
    std::weak_ptr<SelectionRows> selectionRows;
    std::shared_ptr<FaviconStore> favicons;
    std::shared_ptr<SpacePageFeed> feed;
};

} // namespace tavro
