// The drop rules over every list of up to five items: for each dragged item
// and every target naming that list, a rule gives "no move" exactly when the
// move would change nothing, and a move it allows leaves the list as a drop
// into that gap should. The gap model is worked out here from the list alone.
#include "StoreFixture.h"

#include "store/SidebarDropTarget.h"
#include "store/SpaceTheme.h"

#include <algorithm>

using namespace tavro;
using namespace tavro::testing;

namespace {

enum class ListKind { loose, folder, pinned };

const char* listName(ListKind kind)
{
    switch (kind) {
    case ListKind::loose: return "loose";
    case ListKind::folder: return "folder";
    case ListKind::pinned: return "pinned";
    }
    return "?";
}

// The list once `item` is dropped into the gap before position `gap` of the
// list as it was (gap n: the end). An item from elsewhere is simply inserted.
std::vector<Uuid> droppedIntoGap(const std::vector<Uuid>& list, const Uuid& item, int gap)
{
    std::vector<Uuid> result;
    for (int position = 0; position <= int(list.size()); ++position) {
        if (position == gap)
            result.push_back(item);
        if (position < int(list.size()) && list[size_t(position)] != item)
            result.push_back(list[size_t(position)]);
    }
    return result;
}

template <typename T>
std::vector<Uuid> idsOf(const std::vector<std::shared_ptr<T>>& items)
{
    std::vector<Uuid> ids;
    for (auto& item : items)
        ids.push_back(item->id());
    return ids;
}

// A target and the gap of the list it names.
struct GapTarget {
    SidebarDropTarget target;
    int gap;
};

class DropRulesEveryListTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store;
    Uuid spaceID; // an empty space that holds the loose list and the folder
    Uuid otherSpaceID; // holds the outsider
    Uuid folderID;
    std::shared_ptr<SidebarEntry> outsider; // a loose tab of the other space

    // A fresh store for every case, so that no case depends on the order keys
    // an earlier move left behind.
    std::vector<Uuid> makeList(ListKind kind, int count)
    {
        store = BrowserStore::make(ModelContainer::inMemory(), defaults, nullptr, environment());
        spaceID = store->createSpace("Listed", store->suggestedTheme(), "book")->id();
        otherSpaceID = store->createSpace("Other", store->suggestedTheme(), "star")->id();
        folderID = store->createFolder("Folder", spaceID, false)->id();
        outsider = store->openNewTab(url("https://outsider.example/"), otherSpaceID);
        for (int made = 0; made < count; ++made) {
            auto entry = store->openNewTab(url("https://listed.example/"), spaceID);
            store->moveEntry(entry, destinationAtEnd(kind));
        }
        return list(kind);
    }

    SidebarDestination destinationAtEnd(ListKind kind)
    {
        auto size = int(list(kind).size());
        switch (kind) {
        case ListKind::loose: return SidebarDestination::loose(spaceID, size);
        case ListKind::folder: return SidebarDestination::folder(folderID, size);
        case ListKind::pinned: return SidebarDestination::pinned(size);
        }
        return SidebarDestination::pinned(size);
    }

    std::vector<Uuid> list(ListKind kind)
    {
        switch (kind) {
        case ListKind::loose: return idsOf(store->looseEntries(spaceID));
        case ListKind::folder: return idsOf(store->entriesInFolder(folderID));
        case ListKind::pinned: return idsOf(store->pinnedEntries());
        }
        return {};
    }

    std::vector<GapTarget> targets(ListKind kind, const std::vector<Uuid>& items)
    {
        std::vector<GapTarget> result;
        for (int position = 0; position < int(items.size()); ++position) {
            result.push_back({ SidebarDropTarget::beforeEntry(items[size_t(position)]), position });
            result.push_back({ SidebarDropTarget::afterEntry(items[size_t(position)]), position + 1 });
        }
        int count = int(items.size());
        switch (kind) {
        case ListKind::loose:
            result.push_back({ SidebarDropTarget::todayTop(spaceID), 0 });
            result.push_back({ SidebarDropTarget::space(spaceID), 0 });
            break;
        case ListKind::folder:
            result.push_back({ SidebarDropTarget::intoFolder(folderID), 0 });
            break;
        case ListKind::pinned:
            // Indexes outside the grid are read as its ends.
            for (int index = -2; index <= count + 2; ++index)
                result.push_back({ SidebarDropTarget::pinnedGrid(index), std::clamp(index, 0, count) });
            break;
        }
        return result;
    }
};

TEST_F(DropRulesEveryListTest, AnEntryMovesExactlyWhenTheDropChangesItsList)
{
    for (auto kind : { ListKind::loose, ListKind::folder, ListKind::pinned }) {
        for (int count = 0; count <= 5; ++count) {
            auto original = makeList(kind, count);
            auto cases = targets(kind, original);
            // Each item of the list, then the outsider (index `count`).
            for (int dragged = 0; dragged <= count; ++dragged) {
                for (size_t each = 0; each < cases.size(); ++each) {
                    auto items = makeList(kind, count);
                    auto gapTarget = targets(kind, items)[each];
                    auto entry = dragged < count ? store->entry(items[size_t(dragged)]) : outsider;
                    SCOPED_TRACE(::testing::Message() << listName(kind) << " list of " << count << ", dragging "
                                                      << (dragged < count ? std::to_string(dragged) : "the outsider")
                                                      << ", target " << each << " (gap " << gapTarget.gap << ")");
                    ASSERT_TRUE(entry);
                    auto expected = droppedIntoGap(items, entry->id(), gapTarget.gap);
                    bool changesNothing = expected == items;

                    auto destination = store->entryDropDestination(gapTarget.target, *entry);
                    EXPECT_EQ(!destination, changesNothing);
                    // A link never leaves anything out and always has a place.
                    EXPECT_TRUE(store->dropDestination(gapTarget.target, nullptr));
                    if (!destination)
                        continue;
                    store->moveEntry(entry, *destination);
                    EXPECT_EQ(list(kind), expected);
                    if (dragged == count) {
                        EXPECT_TRUE(store->looseEntries(otherSpaceID).empty());
                    }
                }
            }
        }
    }
}

// Folders among their space's folders and spaces among the spaces follow the
// same gap rule with their own targets.
TEST_F(DropRulesEveryListTest, FoldersAndSpacesMoveExactlyWhenTheDropChangesTheirOrder)
{
    for (int count = 1; count <= 5; ++count) {
        for (int dragged = 0; dragged < count; ++dragged) {
            for (int anchor = 0; anchor < count; ++anchor) {
                for (int offset : { 0, 1 }) {
                    SCOPED_TRACE(::testing::Message() << count << " items, dragging " << dragged << ", "
                                                      << (offset ? "after " : "before ") << anchor);
                    int gap = anchor + offset;

                    store = BrowserStore::make(ModelContainer::inMemory(), defaults, nullptr, environment());
                    auto holder = store->spaces()[0]->id();
                    for (int made = 0; made < count; ++made)
                        store->createFolder("F" + std::to_string(made), holder, false);
                    auto folders = idsOf(store->folders(holder));
                    auto folder = store->folder(folders[size_t(dragged)]);
                    auto folderTarget = offset ? SidebarDropTarget::afterFolder(folders[size_t(anchor)])
                                               : SidebarDropTarget::beforeFolder(folders[size_t(anchor)]);
                    auto expectedFolders = droppedIntoGap(folders, folder->id(), gap);
                    auto folderIndex = store->folderDropIndex(folderTarget, *folder);
                    bool folderStays = expectedFolders == folders;
                    EXPECT_EQ(!folderIndex, folderStays) << "folder";
                    if (folderIndex) {
                        store->moveFolder(folder, *folderIndex);
                        EXPECT_EQ(idsOf(store->folders(holder)), expectedFolders) << "folder";
                    }

                    while (int(store->spaces().size()) < count)
                        store->createSpace("S", store->suggestedTheme(), "book");
                    auto spaces = idsOf(store->spaces());
                    auto space = store->space(spaces[size_t(dragged)]);
                    auto spaceTarget = offset ? SidebarDropTarget::afterSpace(spaces[size_t(anchor)])
                                              : SidebarDropTarget::beforeSpace(spaces[size_t(anchor)]);
                    auto expectedSpaces = droppedIntoGap(spaces, space->id(), gap);
                    auto spaceIndex = store->spaceDropIndex(spaceTarget, *space);
                    bool spaceStays = expectedSpaces == spaces;
                    EXPECT_EQ(!spaceIndex, spaceStays) << "space";
                    if (spaceIndex) {
                        store->moveSpace(space, *spaceIndex);
                        EXPECT_EQ(idsOf(store->spaces()), expectedSpaces) << "space";
                    }
                }
            }
        }
    }
}

} // namespace
