// Where a pointer over the sidebar drops: beside or inside a page's rows, among
// folders, on the switcher's symbols and in the pinned grid.
#include "sidebar/SidebarDropZones.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

// S is both the id on the New Tab zone and the space that the today targets name. Fixed ids keep
// failures readable and the tables constant.
const Uuid S = *Uuid::parse("00000000-0000-0000-0000-00000000000A");
const Uuid F1 = *Uuid::parse("00000000-0000-0000-0000-0000000000F1");
const Uuid F2 = *Uuid::parse("00000000-0000-0000-0000-0000000000F2");
const Uuid T1 = *Uuid::parse("00000000-0000-0000-0000-0000000000B1");
const Uuid T2 = *Uuid::parse("00000000-0000-0000-0000-0000000000B2");
const Uuid X1 = *Uuid::parse("00000000-0000-0000-0000-0000000000C1");

using Zone = SidebarDropZone;
using K = SidebarDropZone::Kind;
using T = SidebarDropTarget;

// A page: folder F1 (header 0–32) holding X1 (36–68), folder F2 (80–112),
// the New Tab row (120–152), loose T1 (160–192) and T2 (200–232). Given out
// of order: the rules sort.
const std::vector<Zone> page = {
    { K::tab, T2, 200, 232 },
    { K::folder, F1, 0, 32 },
    { K::tab, X1, 36, 68 },
    { K::folder, F2, 80, 112 },
    { K::newTab, S, 120, 152 },
    { K::tab, T1, 160, 192 },
};

// On a tab the middle decides: T1 spans 160 to 192, so 170 drops before it and 176 already after
// it. Both edges belong to the row. In a gap the nearer row wins and a tie goes to the upper one,
// as at 196 between 192 and 200.
TEST(SidebarDropZonesTest, EntriesAndLinksDropBesideTheNearestRow)
{
    // The cases pick zones by their position in page, which is the order given above and not the
    // order on screen: 0 is T2, 1 is F1, 2 is X1, 3 is F2, 4 is the New Tab row and 5 is T1.
    struct Case {
        const char* reason;
        std::vector<Zone> zones;
        std::optional<Uuid> lastLoose;
        double y;
        std::optional<T> expected;
    } cases[] = {
        { "no zones", {}, T2, 50, T::todayTop(S) },
        { "below every row", page, T2, 400, T::afterEntry(T2) },
        { "below every row of a space without loose tabs", { page[1], page[4] }, std::nullopt, 400, T::todayTop(S) },
        { "above a first folder", page, T2, -5, std::nullopt },
        { "above a first tab", { page[5], page[0] }, T2, 100, T::beforeEntry(T1) },
        { "above a first New Tab row", { page[4] }, std::nullopt, 0, T::todayTop(S) },
        { "over a folder header", page, T2, 16, T::intoFolder(F1) },
        { "upper half of a tab", page, T2, 170, T::beforeEntry(T1) },
        { "exactly at a tab's middle", page, T2, 176, T::afterEntry(T1) },
        { "on a zone's top edge", page, T2, 160, T::beforeEntry(T1) },
        { "on a zone's bottom edge", page, T2, 192, T::afterEntry(T1) },
        { "over the New Tab row", page, T2, 150, T::todayTop(S) },
        { "gap below a folder header, nearer the header", page, T2, 33, T::beforeEntry(X1) },
        { "gap between two tabs, halfway", page, T2, 196, T::afterEntry(T1) },
        { "gap between two tabs, nearer the lower", page, T2, 198, T::beforeEntry(T2) },
        { "gap between a tab and a folder below", page, T2, 78, T::afterEntry(X1) },
        { "gap between two folders", { page[1], page[3] }, T2, 50, std::nullopt },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.reason);
        // An entry cannot land beside a folder header, so a gap passes the drop to a neighbouring
        // tab even when the header is nearer: 33 is 1 from F1 and 3 from X1, yet gives before X1.
        // Between two folders there is no such tab and no target. Below every row lastLoose
        // decides, not the lowest zone.
        EXPECT_EQ(entryDropTarget(row.zones, S, row.lastLoose, row.y), row.expected);
    }
}

// Each header is split at its middle, so 16 on F1 (0 to 32) is already after it and 90 on F2
// (middle 96) is before it. The stretch over a folder's tabs counts as after that folder, and from
// the New Tab row's top edge at 120 downwards there is no target.
TEST(SidebarDropZonesTest, FoldersDropAmongFoldersAboveTheNewTabRow)
{
    struct Case {
        double y;
        std::optional<T> expected;
    } cases[] = {
        { -1, std::nullopt },
        { 0, T::beforeFolder(F1) },
        { 16, T::afterFolder(F1) },
        { 50, T::afterFolder(F1) }, // over F1's tabs
        { 90, T::beforeFolder(F2) },
        { 112, T::afterFolder(F2) },
        { 116, T::afterFolder(F2) },
        { 120, std::nullopt }, // the New Tab row
        { 300, std::nullopt },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.y);
        EXPECT_EQ(folderDropTarget(page, row.y), row.expected);
    }
    // Only loose tabs here: without a folder there is nothing to drop beside.
    EXPECT_EQ(folderDropTarget({ page[0], page[5] }, 10), std::nullopt);
}

// Entries and links need a symbol under the pointer, edges included, so 20 and 30 hit while 25
// falls between. A space goes by the middles: 9 is left of T1's middle at 10, and from 10 on the
// target is before the next symbol. Past the last middle, at 40, no next symbol is left, so it
// becomes after T2.
TEST(SidebarDropZonesTest, TheSwitcherTakesEntriesOnASymbolAndSpacesBetweenSymbols)
{
    std::vector<SwitcherSlot> slots = { { T2, 30, 50 }, { T1, 0, 20 } };
    EXPECT_EQ(switcherDropTarget(slots, SidebarDropKind::entry, 20), T::space(T1));
    EXPECT_EQ(switcherDropTarget(slots, SidebarDropKind::link, 30), T::space(T2));
    EXPECT_EQ(switcherDropTarget(slots, SidebarDropKind::link, 25), std::nullopt);
    EXPECT_EQ(switcherDropTarget(slots, SidebarDropKind::folder, 10), std::nullopt);
    EXPECT_EQ(switcherDropTarget(slots, SidebarDropKind::space, 9), T::beforeSpace(T1));
    EXPECT_EQ(switcherDropTarget(slots, SidebarDropKind::space, 10), T::beforeSpace(T2));
    EXPECT_EQ(switcherDropTarget(slots, SidebarDropKind::space, 40), T::afterSpace(T2));
    EXPECT_EQ(switcherDropTarget({}, SidebarDropKind::space, 40), std::nullopt);
}

// Four tiles fill the width: 4 × 50 + 3 × 6 = 218. The pointer's row gives four places each, and
// the tile's half decides the side. Column and result are both limited: x 400 in the first row
// gives 4, not more, and x 200 in the second would give 8 but stops at the count, 5. Above the
// margin counts as the first row.
TEST(SidebarDropZonesTest, ThePinnedGridOpensTheGapNearestThePointer)
{
    // 218 wide: tiles 50 wide, 6 apart; rows 44 high under a 10-point margin.
    struct Case {
        const char* reason;
        SidebarDropKind kind;
        int count;
        double x, y;
        std::optional<int> expected;
    } cases[] = {
        { "empty grid", SidebarDropKind::entry, 0, 200, 90, 0 },
        { "left half of the first tile", SidebarDropKind::entry, 5, 10, 20, 0 },
        { "right half of the first tile", SidebarDropKind::link, 5, 30, 20, 1 },
        { "second row", SidebarDropKind::entry, 5, 10, 60, 4 },
        { "past the last tile", SidebarDropKind::entry, 5, 200, 60, 5 },
        { "far right of a full row", SidebarDropKind::entry, 8, 400, 20, 4 },
        { "above the margin", SidebarDropKind::entry, 5, 10, -30, 0 },
        { "a folder", SidebarDropKind::folder, 5, 10, 20, std::nullopt },
        { "a space", SidebarDropKind::space, 0, 10, 20, std::nullopt },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto target = pinnedGridDropTarget(row.kind, true, row.count, row.x, row.y, 218);
        // Tests whether an index is present, not its value, so an expected 0 is still a real
        // target.
        EXPECT_EQ(target, row.expected ? std::optional(T::pinnedGrid(*row.expected)) : std::nullopt);
    }
}

} // namespace
