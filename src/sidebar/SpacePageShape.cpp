/*
 * Copies the ids of a space's rows out of the store, then answers from that copy alone which row
 * is selected and which rows exist. Both answers build keys alike, so a key found by selectedKey
 * is also in presentKeys of the same shape.
 */
#include "sidebar/SpacePageShape.h"

#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"

#include <algorithm>

namespace tavro {

SpacePageShape SpacePageShape::of(const BrowserStore& store, const Uuid& spaceID)
{
    SpacePageShape shape;
    for (auto& folder : store.folders(spaceID)) {
        Folder outline { folder->id(), std::nullopt };
        if (folder->isExpanded()) {
            // Made before the loop, so that an expanded folder without entries still compares
            // unequal to a collapsed one.
            outline.rows.emplace();
            for (auto& entry : store.entriesInFolder(folder->id()))
                outline.rows->push_back(entry->id());
        }
        shape.folders.push_back(std::move(outline));
    }
    for (auto& entry : store.looseEntries(spaceID))
        shape.tabs.push_back(entry->id());
    return shape;
}

std::optional<SelectionFillKey> SpacePageShape::selectedKey(const std::optional<Uuid>& selected) const
{
    if (!selected)
        return std::nullopt;
    if (std::find(tabs.begin(), tabs.end(), *selected) != tabs.end())
        return SelectionFillKey { *selected, std::nullopt };
    for (auto& folder : folders) {
        // A collapsed folder has no list to search, so the test for one comes first.
        if (folder.rows && std::find(folder.rows->begin(), folder.rows->end(), *selected) != folder.rows->end())
            return SelectionFillKey { *selected, folder.id };
    }
    return std::nullopt;
}

std::set<SelectionFillKey> SpacePageShape::presentKeys() const
{
    std::set<SelectionFillKey> keys;
    for (auto& id : tabs)
        keys.insert({ id, std::nullopt });
    // With loose tab A and folder F holding B, the keys are (A, none) and (B, F); collapsing F
    // leaves only the first.
    for (auto& folder : folders) {
        if (folder.rows) {
            for (auto& id : *folder.rows)
                keys.insert({ id, folder.id });
        }
    }
    return keys;
}

} // namespace tavro
