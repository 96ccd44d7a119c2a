// What one page had blocked and held back: a plain value that the page
// session publishes, the page pane reads for the held move and the site menu
// for the blocked items. The session tells its observers only when the new
// notes differ from the old ones, so equality compares every field in order.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/BlockedItem.h"
#include "store/HeldMove.h"

#include <optional>
#include <vector>

namespace tavro {

struct PageNotes {
    // The limit the page session notes with: the newest twenty stay listed.
    static constexpr int blockedLimit = 20;

    std::vector<BlockedItem> blocked; // oldest first
    // Every item blocked on the page, also those that no longer fit in
    // `blocked` or were opened since.
    int blockedCount = 0;
    std::optional<HeldMove> heldMove;
    bool choseStay = false; // the person chose Stay on a held move

    // Appends a new item and counts it; keeps at most `limit` items, dropping
    // the oldest.
    void noteBlocked(BlockedItem::Kind, const Url&, int limit);
    // Drops the item with this id (when the person opened it), keeping the
    // order of the rest and the count.
    void removeBlocked(const Uuid& id);

    bool operator==(const PageNotes&) const = default;
};

} // namespace tavro
