// The drop rules: where a drop on a sidebar target puts a dragged entry or a
// dropped link, and the new index of a dragged folder or space. The sidebar's
// drop areas ask them while hovering and the window asks again on the drop;
// none of them changes the store. Items are matched by id throughout, so a
// rule never depends on which object a caller happens to hold.
#include "store/BrowserStore.h"

#include "store/SidebarDropTarget.h"

#include <algorithm>

namespace tavro {

namespace {

template <typename T>
std::optional<int> positionOf(const std::vector<std::shared_ptr<T>>& list, const Uuid& id)
{
    auto found = std::find_if(list.begin(), list.end(), [&](auto& item) { return item->id() == id; });
    if (found == list.end())
        return std::nullopt;
    return int(found - list.begin());
}

template <typename T>
std::vector<std::shared_ptr<T>> without(std::vector<std::shared_ptr<T>> list, const Uuid& id)
{
    std::erase_if(list, [&](auto& item) { return item->id() == id; });
    return list;
}

// The new index for a before (offset 0) or after (offset 1) target among
// `list`, which holds the dragged item; none when nothing would move.
template <typename T>
std::optional<int> reorderedIndex(const std::vector<std::shared_ptr<T>>& list, const Uuid& draggedID,
    const Uuid& anchorID, int offset)
{
    auto rest = without(list, draggedID);
    if (rest.empty())
        return std::nullopt;
    auto anchor = positionOf(rest, anchorID);
    auto current = positionOf(list, draggedID);
    if (!anchor || !current)
        return std::nullopt;
    int index = *anchor + offset;
    if (index == *current)
        return std::nullopt;
    return index;
}

} // namespace

std::optional<SidebarDestination> BrowserStore::dropDestination(const SidebarDropTarget& target,
    const SidebarEntry* dragged) const
{
    using Kind = SidebarDropTarget::Kind;
    switch (target.kind) {
    case Kind::beforeEntry:
    case Kind::afterEntry: {
        auto anchor = entry(target.id);
        // An entry is never placed next to itself.
        if (!anchor || (dragged && dragged->id() == anchor->id()))
            return std::nullopt;
        auto list = siblings(*anchor);
        if (dragged)
            list = without(std::move(list), dragged->id());
        auto position = positionOf(list, anchor->id());
        if (!position)
            return std::nullopt;
        // The anchor's list decides the kind of place, whichever list the
        // dragged entry comes from.
        return siblingDestination(*anchor, *position + (target.kind == Kind::afterEntry ? 1 : 0));
    }
    case Kind::intoFolder:
        if (!folder(target.id))
            return std::nullopt;
        return SidebarDestination::folder(target.id, 0);
    case Kind::pinnedGrid: {
        auto pinned = pinnedEntries();
        int index = std::min(std::max(target.index, 0), int(pinned.size()));
        // The count above includes a pinned dragged entry; a place after its
        // own moves up by one once it is taken out.
        if (dragged) {
            if (auto own = positionOf(pinned, dragged->id()); own && *own < index)
                --index;
        }
        return SidebarDestination::pinned(index);
    }
    case Kind::todayTop:
    case Kind::space:
        if (!space(target.id))
            return std::nullopt;
        return SidebarDestination::loose(target.id, 0);
    case Kind::beforeFolder:
    case Kind::afterFolder:
    case Kind::beforeSpace:
    case Kind::afterSpace:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<SidebarDestination> BrowserStore::entryDropDestination(const SidebarDropTarget& target,
    const SidebarEntry& dragged) const
{
    if (!hasEntry(dragged))
        return std::nullopt;
    auto destination = dropDestination(target, &dragged);
    if (!destination)
        return std::nullopt;
    if (auto current = currentDestination(dragged); current && *current == *destination)
        return std::nullopt;
    return destination;
}

std::optional<int> BrowserStore::folderDropIndex(const SidebarDropTarget& target, const SidebarFolder& dragged) const
{
    using Kind = SidebarDropTarget::Kind;
    if (!hasFolder(dragged) || (target.kind != Kind::beforeFolder && target.kind != Kind::afterFolder))
        return std::nullopt;
    if (target.id == dragged.id())
        return std::nullopt;
    // Folders move only within their space.
    auto anchor = folder(target.id);
    if (!anchor || anchor->spaceID() != dragged.spaceID())
        return std::nullopt;
    return reorderedIndex(folders(dragged.spaceID()), dragged.id(), anchor->id(),
        target.kind == Kind::afterFolder ? 1 : 0);
}

std::optional<int> BrowserStore::spaceDropIndex(const SidebarDropTarget& target, const Space& dragged) const
{
    using Kind = SidebarDropTarget::Kind;
    if (!hasSpace(dragged) || (target.kind != Kind::beforeSpace && target.kind != Kind::afterSpace))
        return std::nullopt;
    if (target.id == dragged.id())
        return std::nullopt;
    // An anchor space that is gone is not in the list, which gives none.
    return reorderedIndex(spaces_, dragged.id(), target.id, target.kind == Kind::afterSpace ? 1 : 0);
}

std::optional<SidebarDestination> BrowserStore::currentDestination(const SidebarEntry& entry) const
{
    if (!hasEntry(entry))
        return std::nullopt;
    auto position = positionOf(siblings(entry), entry.id());
    if (!position)
        return std::nullopt;
    return siblingDestination(entry, *position);
}

std::optional<SidebarDestination> BrowserStore::siblingDestination(const SidebarEntry& entry, int index) const
{
    if (entry.isPinned())
        return SidebarDestination::pinned(index);
    if (entry.folderID())
        return SidebarDestination::folder(*entry.folderID(), index);
    if (entry.spaceID())
        return SidebarDestination::loose(*entry.spaceID(), index);
    return std::nullopt;
}

} // namespace tavro
