/*
 * Keeps a bounded list of blocked items beside a count that trimming and removal leave alone.
 */
#include "store/PageNotes.h"

#include <algorithm>
#include <cstddef>

namespace tavro {

void PageNotes::noteBlocked(BlockedItem::Kind kind, const Url& url, int limit)
{
    blocked.push_back(BlockedItem { Uuid::random(), kind, url });
    // A negative limit acts as zero: the new item is dropped but still counted.
    auto kept = static_cast<std::size_t>(std::max(limit, 0));
    if (blocked.size() > kept)
        blocked.erase(blocked.begin(), blocked.end() - static_cast<std::ptrdiff_t>(kept));
    ++blockedCount;
}

void PageNotes::removeBlocked(const Uuid& id)
{
    std::erase_if(blocked, [&](const BlockedItem& item) { return item.id == id; });
}

} // namespace tavro
