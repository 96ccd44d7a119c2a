// The store's drop rules: where a dragged tab or a dropped link lands for each
// kind of target, the new places of dragged folders and spaces, and what a
// drop onto or of something gone gives.
#include "StoreFixture.h"

#include "store/SidebarDropTarget.h"
#include "store/SpaceTheme.h"

#include <map>

using namespace tavro;
using namespace tavro::testing;

namespace {

using TargetKind = SidebarDropTarget::Kind;
using PlaceKind = SidebarDestination::Kind;

// Targets and places name the sidebar's items by label; each test resolves
// them against the layout it built.
struct Target {
    TargetKind kind;
    // Null for the pinned grid, which is addressed by index alone; the other kinds use the label
    // and leave the index at zero.
    const char* label = nullptr;
    int index = 0;
};
Target before(const char* label) { return { TargetKind::beforeEntry, label }; }
Target after(const char* label) { return { TargetKind::afterEntry, label }; }
Target into(const char* label) { return { TargetKind::intoFolder, label }; }
// Takes the index unchecked, as negative and oversized places are among the cases tested.
Target grid(int index) { return { TargetKind::pinnedGrid, nullptr, index }; }
Target top(const char* label) { return { TargetKind::todayTop, label }; }
Target onSpace(const char* label) { return { TargetKind::space, label }; }
Target beforeFolder(const char* label) { return { TargetKind::beforeFolder, label }; }
Target afterFolder(const char* label) { return { TargetKind::afterFolder, label }; }
Target beforeSpace(const char* label) { return { TargetKind::beforeSpace, label }; }
Target afterSpace(const char* label) { return { TargetKind::afterSpace, label }; }

struct Place {
    PlaceKind kind;
    // The space for a loose place, the folder for a folder place, and null for a pinned one.
    const char* label;
    int index;
};
Place loose(const char* space, int index) { return { PlaceKind::loose, space, index }; }
Place inFolder(const char* folder, int index) { return { PlaceKind::folder, folder, index }; }
Place pinned(int index) { return { PlaceKind::pinned, nullptr, index }; }
// The expected answer both for a drop that is not allowed and for one that would change nothing;
// the store does not tell the two apart.
constexpr std::optional<Place> nowhere = std::nullopt;

class DropsTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    // Keeps a label's id after its item is deleted, which is how the last test can still name what
    // is gone.
    std::map<std::string, Uuid> ids;

    void name(const char* label, const Uuid& id) { ids[label] = id; }
    Uuid id(const char* label)
    {
        // An unknown label fails the test but does not stop it, since the ASSERT macros cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(ids.contains(label)) << label;
        return ids[label];
    }

    // The label serves as the space's name and as its key in the map.
    std::shared_ptr<Space> addSpace(const char* label)
    {
        auto space = store->createSpace(label, store->suggestedTheme(), "book");
        name(label, space->id());
        return space;
    }

    // Loose tabs at the end of the space's loose list, in this order.
    void looseTabs(const char* space, std::initializer_list<const char*> labels)
    {
        for (auto label : labels) {
            auto entry = store->openNewTab(url("https://tab.example/"), id(space));
            // A new tab opens ahead of the older loose ones, so without this move the labels would
            // end up in reverse order. The size already includes the tab just opened: for the
            // second label of an empty space the list holds two and the place asked for is 2.
            store->moveEntry(entry, SidebarDestination::loose(id(space), int(store->looseEntries(id(space)).size())));
            name(label, entry->id());
        }
    }

    void folderWith(const char* space, const char* folder, std::initializer_list<const char*> labels)
    {
        auto made = store->createFolder(folder, id(space), false);
        name(folder, made->id());
        for (auto label : labels) {
            auto entry = store->openNewTab(url("https://folder.example/"), id(space));
            // Here the new tab is still loose and not yet counted, so the size is exactly the next
            // free place: X1 goes to 0 and X2 to 1.
            store->moveEntry(entry, SidebarDestination::folder(made->id(), int(store->entriesInFolder(made->id()).size())));
            name(label, entry->id());
        }
    }

    void pinnedTabs(std::initializer_list<const char*> labels)
    {
        for (auto label : labels) {
            // The space matters only for opening the tab; once pinned it sits in the grid, whose
            // places belong to no space.
            auto entry = store->openNewTab(url("https://pinned.example/"), store->spaces()[0]->id());
            store->moveEntry(entry, SidebarDestination::pinned(int(store->pinnedEntries().size())));
            name(label, entry->id());
        }
    }

    // Turns a label into an id at the time of the call, so a row can be written down as constant
    // data before or after the sidebar changes.
    SidebarDropTarget target(const Target& target)
    {
        switch (target.kind) {
        case TargetKind::beforeEntry: return SidebarDropTarget::beforeEntry(id(target.label));
        case TargetKind::afterEntry: return SidebarDropTarget::afterEntry(id(target.label));
        case TargetKind::intoFolder: return SidebarDropTarget::intoFolder(id(target.label));
        case TargetKind::pinnedGrid: return SidebarDropTarget::pinnedGrid(target.index);
        case TargetKind::todayTop: return SidebarDropTarget::todayTop(id(target.label));
        case TargetKind::space: return SidebarDropTarget::space(id(target.label));
        case TargetKind::beforeFolder: return SidebarDropTarget::beforeFolder(id(target.label));
        case TargetKind::afterFolder: return SidebarDropTarget::afterFolder(id(target.label));
        case TargetKind::beforeSpace: return SidebarDropTarget::beforeSpace(id(target.label));
        case TargetKind::afterSpace: return SidebarDropTarget::afterSpace(id(target.label));
        }
        // Each kind returns inside the switch, so this only gives the compiler a value for the end
        // of the function.
        return SidebarDropTarget::pinnedGrid(0);
    }

    std::optional<SidebarDestination> destination(const std::optional<Place>& place)
    {
        // An empty place stays empty, so an expected refusal can be compared directly with the
        // store's empty answer.
        if (!place)
            return std::nullopt;
        switch (place->kind) {
        case PlaceKind::pinned: return SidebarDestination::pinned(place->index);
        case PlaceKind::folder: return SidebarDestination::folder(id(place->label), place->index);
        case PlaceKind::loose: return SidebarDestination::loose(id(place->label), place->index);
        }
        return std::nullopt;
    }

    // Space S: pinned P0 P1 P2, folder F holding X1 X2, loose T1 T2 T3.
    // Space S2: loose U1.
    void layOutSidebar()
    {
        // The first space comes with the store and only needs a label; the second is made here,
        // before any tabs are put into it.
        name("S", store->spaces()[0]->id());
        addSpace("S2");
        // Exactly three pinned tabs, and the grid rows depend on that number: place 3 is the end,
        // and anything beyond it is cut back to 3.
        pinnedTabs({ "P0", "P1", "P2" });
        folderWith("S", "F", { "X1", "X2" });
        looseTabs("S", { "T1", "T2", "T3" });
        looseTabs("S2", { "U1" });
    }
};

} // namespace

// Places are counted as if the dragged entry had already left its list. With T1 T2 T3, taking out
// T1 leaves T2 T3, so after T2 is place 1 and after T3 is place 2. Before T2 is place 0, where T1
// already stands, so there is no destination.
TEST_F(DropsTest, DraggedEntriesGoWhereTheTargetSaysUnlessNothingWouldChange)
{
    layOutSidebar();
    struct Row {
        const char* reason;
        const char* dragged;
        Target target;
        std::optional<Place> expected;
    };
    // The grid index is a gap in the list as shown, dragged tab included, so a pinned tab loses
    // one when it comes from before the gap: P0 to gap 3 lands at 2, and P2 to gap 3 lands at 2,
    // its own place. T1 comes from outside and gets the full 3. Out of range values are cut to 0
    // or 3 first, so P0 to 99 also gives 2.
    const Row rows[] = {
        { "after the next tab: between it and the third", "T1", after("T2"), loose("S", 1) },
        { "before the next tab: where it already is", "T1", before("T2"), nowhere },
        { "before itself", "T1", before("T1"), nowhere },
        { "after itself", "T1", after("T1"), nowhere },
        { "after the last tab", "T1", after("T3"), loose("S", 2) },
        { "the last tab before the first", "T3", before("T1"), loose("S", 0) },
        { "after a folder's last tab", "T1", after("X2"), inFolder("F", 2) },
        { "into a folder goes to its top", "T1", into("F"), inFolder("F", 0) },
        { "a folder's first tab into its own folder", "X1", into("F"), nowhere },
        { "a folder's second tab into its own folder", "X2", into("F"), inFolder("F", 0) },
        { "out of a folder before a loose tab", "X1", before("T2"), loose("S", 1) },
        { "the first loose tab onto the top of its space", "T1", top("S"), nowhere },
        { "the second loose tab onto the top of its space", "T2", top("S"), loose("S", 0) },
        { "onto another space's symbol", "T2", onSpace("S2"), loose("S2", 0) },
        { "onto its own space's symbol as the first loose tab", "T1", onSpace("S"), nowhere },
        { "next to a tab of another space", "U1", after("T1"), loose("S", 1) },
        { "a pinned tab next to a loose one", "P1", before("T1"), loose("S", 0) },
        { "a loose tab next to a pinned one", "T2", after("P0"), pinned(1) },
        { "the first pinned tab to the grid's end", "P0", grid(3), pinned(2) },
        { "the last pinned tab to the grid's end", "P2", grid(3), nowhere },
        { "the last pinned tab to the grid's start", "P2", grid(0), pinned(0) },
        { "a negative place is the grid's start", "P2", grid(-4), pinned(0) },
        { "a place beyond the grid is its end", "P0", grid(99), pinned(2) },
        { "the first pinned tab to the start", "P0", grid(-4), nowhere },
        { "a pinned tab one place on", "P0", grid(2), pinned(1) },
        { "a loose tab to the grid's end", "T1", grid(3), pinned(3) },
        { "a loose tab beyond the grid's end", "T1", grid(99), pinned(3) },
        { "folder places are for folders", "T1", beforeFolder("F"), nowhere },
        { "space places are for spaces", "T1", afterSpace("S2"), nowhere },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.reason);
        // Asking for a destination must not move anything: all rows share the one layout built
        // above and would disturb each other otherwise.
        auto dragged = store->entry(id(row.dragged));
        // Stops here if the entry is missing, since the next line dereferences it.
        ASSERT_TRUE(dragged);
        EXPECT_EQ(store->entryDropDestination(target(row.target), *dragged), destination(row.expected));
    }
}

// A link is not in any list yet, so nothing is taken out before counting. After T3 is place 3
// here, while the same target gives 2 for the dragged T1.
TEST_F(DropsTest, DroppedLinksLeaveNothingOutOfTheLists)
{
    layOutSidebar();
    struct Row {
        const char* reason;
        Target target;
        std::optional<Place> expected;
    };
    // The last four rows are refused because folder and space places only take folders and spaces.
    // The grid still cuts its index to the range from 0 to 3.
    const Row rows[] = {
        { "before the second loose tab", before("T2"), loose("S", 1) },
        { "after the last loose tab", after("T3"), loose("S", 3) },
        { "after a folder's first tab", after("X1"), inFolder("F", 1) },
        { "into a folder", into("F"), inFolder("F", 0) },
        { "beyond the grid", grid(99), pinned(3) },
        { "before the grid", grid(-1), pinned(0) },
        { "the top of a space", top("S2"), loose("S2", 0) },
        { "a space's symbol", onSpace("S2"), loose("S2", 0) },
        { "before a folder", beforeFolder("F"), nowhere },
        { "after a folder", afterFolder("F"), nowhere },
        { "before a space", beforeSpace("S"), nowhere },
        { "after a space", afterSpace("S"), nowhere },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.reason);
        // The null stands for a drag without an entry of its own, which is how a link arrives.
        EXPECT_EQ(store->dropDestination(target(row.target), nullptr), destination(row.expected));
    }
}

TEST_F(DropsTest, FoldersMoveOnlyAmongTheFoldersOfTheirSpace)
{
    name("S", store->spaces()[0]->id());
    addSpace("S2");
    folderWith("S", "F0", {});
    folderWith("S", "F1", {});
    folderWith("S", "F2", {});
    // The one folder outside the first space, used from both sides: as an anchor for F0 and as the
    // dragged folder itself.
    folderWith("S2", "G", {});
    // Needed only as the anchor of the row that aims a folder at an entry.
    looseTabs("S", { "T1" });
    struct Row {
        const char* reason;
        const char* dragged;
        Target target;
        // A bare index is enough, since a folder stays in its space; empty means refused or
        // unchanged.
        std::optional<int> expected;
    };
    // Counted without the dragged folder: taking F0 out of F0 F1 F2 leaves F1 F2, so after F1 is 1
    // and after F2 is 2. F1 after F0 comes to 1, its present place, and so gives nothing.
    const Row rows[] = {
        { "after the next folder", "F0", afterFolder("F1"), 1 },
        { "before the next folder: where it is", "F0", beforeFolder("F1"), std::nullopt },
        { "after the last folder", "F0", afterFolder("F2"), 2 },
        { "before itself", "F0", beforeFolder("F0"), std::nullopt },
        { "after itself", "F1", afterFolder("F1"), std::nullopt },
        { "the last before the first", "F2", beforeFolder("F0"), 0 },
        { "the middle one after the first: where it is", "F1", afterFolder("F0"), std::nullopt },
        { "a folder of another space", "F0", beforeFolder("G"), std::nullopt },
        { "another space's folder next to this one", "G", afterFolder("F0"), std::nullopt },
        { "entry places are for entries", "F0", after("T1"), std::nullopt },
        { "into a folder", "F0", into("F2"), std::nullopt },
        { "space places are for spaces", "F0", afterSpace("S2"), std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.reason);
        auto dragged = store->folder(id(row.dragged));
        ASSERT_TRUE(dragged);
        EXPECT_EQ(store->folderDropIndex(target(row.target), *dragged), row.expected);
    }
}

TEST_F(DropsTest, SpacesMoveToTheAnchorsPlaceCountedWithoutThemselves)
{
    name("S1", store->spaces()[0]->id());
    addSpace("S2");
    addSpace("S3");
    // Serves only as an anchor of the wrong kind, in the last row.
    folderWith("S1", "F", {});
    struct Row {
        const char* reason;
        const char* dragged;
        Target target;
        std::optional<int> expected;
    };
    // Taking S2 out of S1 S2 S3 leaves S1 S3, so after S3 is place 2. After S1 and before S3 are
    // both place 1, where S2 already is, so both give nothing. For S3 the rest is S1 S2, and
    // before S2 is place 1.
    const Row rows[] = {
        { "after the last space", "S2", afterSpace("S3"), 2 },
        { "before the first space", "S2", beforeSpace("S1"), 0 },
        { "after the one before: where it is", "S2", afterSpace("S1"), std::nullopt },
        { "before the one after: where it is", "S2", beforeSpace("S3"), std::nullopt },
        { "before itself", "S1", beforeSpace("S1"), std::nullopt },
        { "the first after the last", "S1", afterSpace("S3"), 2 },
        { "the last before the middle one", "S3", beforeSpace("S2"), 1 },
        { "onto a space's symbol", "S2", onSpace("S3"), std::nullopt },
        { "folder places are for folders", "S1", afterFolder("F"), std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.reason);
        auto dragged = store->space(id(row.dragged));
        ASSERT_TRUE(dragged);
        EXPECT_EQ(store->spaceDropIndex(target(row.target), *dragged), row.expected);
    }
}

TEST_F(DropsTest, WhatIsGoneGivesNoPlace)
{
    layOutSidebar();
    // The objects are fetched while the store still holds them. The shared pointers keep them
    // alive after the deletions, so they can be passed in as dragged items that the store no
    // longer knows.
    auto space2 = store->space(id("S2"));
    auto t3 = store->entry(id("T3"));
    auto folder = store->folder(id("F"));
    auto x1 = store->entry(id("X1"));

    store->closeEntry(t3, false);
    store->deleteFolder(folder);
    store->deleteSpace(space2);
    // Makes sure the lookups by id really find nothing; otherwise the refusals below could have
    // some other cause.
    ASSERT_FALSE(store->entry(id("T3")));
    ASSERT_FALSE(store->folder(id("F")));
    ASSERT_FALSE(store->space(id("S2")));

    // Targets that name what is gone.
    auto t1 = store->entry(id("T1"));
    for (auto gone : { before("T3"), after("T3"), into("F"), top("S2"), onSpace("S2") }) {
        // These targets have no reason text, so the number of the kind marks which one failed.
        SCOPED_TRACE(int(gone.kind));
        EXPECT_FALSE(store->dropDestination(target(gone), nullptr));
        EXPECT_FALSE(store->entryDropDestination(target(gone), *t1));
    }
    // Dragged items the store no longer holds.
    EXPECT_FALSE(store->entryDropDestination(target(grid(0)), *t3));
    EXPECT_FALSE(store->currentDestination(*t3));
    EXPECT_FALSE(store->folderDropIndex(target(afterFolder("F")), *folder));
    // The two checks are mirror images: first the anchor exists and the dragged space is gone,
    // then the dragged space exists and its anchor is gone.
    EXPECT_FALSE(store->spaceDropIndex(target(beforeSpace("S")), *space2));
    EXPECT_FALSE(store->spaceDropIndex(target(afterSpace("S2")), *store->space(id("S"))));

    // A destination keeps the id of its space, but a folder's is looked up.
    EXPECT_FALSE(SidebarDestination::folder(id("F"), 0).spaceID(*store));
    // Pinned tabs belong to no space, so there is none to give, whatever the index.
    EXPECT_FALSE(SidebarDestination::pinned(3).spaceID(*store));
    // The id comes back although the space is deleted, and the index of 5 is not checked against
    // any list, so an answer here is no proof that the space exists.
    EXPECT_EQ(SidebarDestination::loose(id("S2"), 5).spaceID(*store), id("S2"));
    // The folder's tabs became loose tabs of its space.
    EXPECT_EQ(store->currentDestination(*x1), SidebarDestination::loose(id("S"), 0));
}
