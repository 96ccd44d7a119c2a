/*
 * Checks the notes kept about a page's blocked windows and moves, and the credit shown for the
 * filter lists. noteBlocked appends to a bounded list and raises a separate count, so the count
 * can exceed the list's length, and removing an item shortens the list alone. Equality takes in
 * each of these parts, which the tests rely on to show that a call changed nothing.
 */
#include "store/Acknowledgement.h"
#include "store/PageNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro {
namespace {

// The number becomes the path, so item 6 can be recognised later as "/6".
Url address(int n)
{
    return *Url::parse("https://shop.example/" + std::to_string(n));
}

std::vector<std::string> paths(const PageNotes& notes)
{
    std::vector<std::string> result;
    for (const auto& item : notes.blocked)
        result.push_back(item.url.path());
    return result;
}

TEST(PageNotes, NotingKeepsTheNewestItemsInOrderAndCountsThemAll)
{
    PageNotes notes;
    // Odd numbers are windows and even ones moves, so the kind of an item also shows which one it
    // is.
    for (int n = 1; n <= 25; ++n)
        notes.noteBlocked(n % 2 ? BlockedItem::Kind::window : BlockedItem::Kind::move, address(n), PageNotes::blockedLimit);

    std::vector<std::string> expected;
    // Of the 25 items noted the oldest five have been dropped, leaving the 20 from 6 to 25.
    for (int n = 6; n <= 25; ++n)
        expected.push_back("/" + std::to_string(n));
    EXPECT_EQ(paths(notes), expected);
    // The count includes the items that no longer fit in the list.
    EXPECT_EQ(notes.blockedCount, 25);
    EXPECT_EQ(notes.blocked.front().kind, BlockedItem::Kind::move); // the 6th
    EXPECT_EQ(notes.blocked.back().kind, BlockedItem::Kind::window); // the 25th
    EXPECT_NE(notes.blocked[0].id, notes.blocked[1].id);
    EXPECT_FALSE(notes.blocked[0].id.isNil());
}

TEST(PageNotes, ALimitOfZeroListsNothingButStillCounts)
{
    PageNotes notes;
    notes.noteBlocked(BlockedItem::Kind::window, address(1), 0);
    // A negative limit behaves like zero.
    notes.noteBlocked(BlockedItem::Kind::window, address(2), -3);
    EXPECT_TRUE(notes.blocked.empty());
    EXPECT_EQ(notes.blockedCount, 2);
}

TEST(PageNotes, RemovingAnItemKeepsTheCountTheOrderAndTheHeldMove)
{
    PageNotes notes;
    for (int n = 1; n <= 3; ++n)
        notes.noteBlocked(BlockedItem::Kind::move, address(n), PageNotes::blockedLimit);
    notes.heldMove = HeldMove { Uuid::random(), address(9) };
    notes.choseStay = true;

    PageNotes unchanged = notes;
    // A fresh random id matches no item, so the removal must leave the notes as they were.
    notes.removeBlocked(Uuid::random());
    EXPECT_EQ(notes, unchanged);

    notes.removeBlocked(notes.blocked[1].id);
    EXPECT_EQ(paths(notes), (std::vector<std::string> { "/1", "/3" }));
    // The count tells how many items were noted, not how many are still listed, so a removal does
    // not lower it.
    EXPECT_EQ(notes.blockedCount, 3);
    EXPECT_EQ(notes.heldMove, unchanged.heldMove);
    EXPECT_TRUE(notes.choseStay);
}

TEST(PageNotes, EqualityComparesEveryFieldAndTheOrderOfItems)
{
    PageNotes base;
    base.noteBlocked(BlockedItem::Kind::window, address(1), PageNotes::blockedLimit);
    base.noteBlocked(BlockedItem::Kind::move, address(2), PageNotes::blockedLimit);
    base.heldMove = HeldMove { Uuid::random(), address(3) };

    PageNotes reordered = base;
    std::swap(reordered.blocked[0], reordered.blocked[1]);
    PageNotes stayed = base;
    stayed.choseStay = true;
    PageNotes otherHeldID = base;
    // The address stays the same, so this copy differs from the base in the held move's id alone.
    otherHeldID.heldMove->id = Uuid::random();
    PageNotes noHeldMove = base;
    noHeldMove.heldMove.reset();
    PageNotes otherCount = base;
    // Two items were noted, so the base has a count of 2 and this copy breaks the tie on that
    // field alone.
    otherCount.blockedCount = 5;
    PageNotes otherKind = base;
    otherKind.blocked[0].kind = BlockedItem::Kind::move;

    struct Case {
        const char* name;
        // The table holds references, so the notes it points to have to be named variables that
        // live until the loop ends.
        const PageNotes& other;
        bool equal;
    };
    PageNotes copy = base;
    const Case cases[] = {
        { "a copy", copy, true },
        { "the same items in another order", reordered, false },
        { "only choseStay differs", stayed, false },
        { "held moves to one address with different ids", otherHeldID, false },
        { "one has no held move", noHeldMove, false },
        { "only the count differs", otherCount, false },
        { "an item of another kind", otherKind, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The operator is called directly because a row may expect either outcome.
        EXPECT_EQ(base == row.other, row.equal);
    }
    EXPECT_EQ(PageNotes {}, PageNotes {});
}

TEST(Acknowledgement, TheFilterListCreditIsTheOneBuiltInCredit)
{
    const auto& credit = Acknowledgement::filterLists();
    // A hexadecimal escape goes on for as long as hexadecimal digits follow, so the space after
    // the last one is what ends it.
    EXPECT_EQ(credit.name, "EasyList, EasyPrivacy and EasyList \xE2\x80\x93 Cookie Notices"); // an en dash
    EXPECT_EQ(credit.authorURL.scheme(), "https");
    EXPECT_EQ(credit.authorURL.path(), "/");
    EXPECT_EQ(credit.licenceURL.scheme(), "https");
    EXPECT_EQ(credit.licenceURL.path(), "/licenses/by-sa/3.0/");
    EXPECT_FALSE(credit.notice);
    ASSERT_EQ(Acknowledgement::builtIn().size(), 1u);
    EXPECT_EQ(Acknowledgement::builtIn().front(), credit);
}

TEST(Acknowledgement, ASameNamedCreditWithAnotherNoticeIsUnequalButTheSameInAList)
{
    // This is a copy, so the changed notice does not reach the shared credit that other tests
    // compare with.
    Acknowledgement changed = Acknowledgement::filterLists();
    changed.notice = "Full licence text";
    EXPECT_NE(changed, Acknowledgement::filterLists());
    // The id leaves the notice out, so a list would take both credits for the same entry although
    // they are unequal.
    EXPECT_EQ(changed.id(), Acknowledgement::filterLists().id());
}

} // namespace
} // namespace tavro
