// What the browser store asks of the open windows: which entries they show,
// and the news that entries are about to go or that a folder was deleted.
// The window registry implements it and registers itself with the store,
// which holds it weakly: without it no entry counts as shown and the news
// reaches no one.
#pragma once

#include "platform/Uuid.h"

#include <set>
#include <vector>

namespace tavro {

class StoreWindows {
public:
    virtual ~StoreWindows() = default;

    // The ids of the entries that the open windows show.
    virtual std::set<Uuid> shownEntryIDs() const = 0;
    // These entries leave the sidebar; told before they leave its lists.
    virtual void entriesRemoved(const std::vector<Uuid>&) = 0;
    virtual void folderDeleted(const Uuid& folderID) = 0;
};

} // namespace tavro
