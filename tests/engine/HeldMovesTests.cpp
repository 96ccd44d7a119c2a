#include "engine/HeldMoves.h"
#include "engine/MoveInFlight.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tavro {
namespace {

using namespace std::chrono_literals;

Url address(const std::string& text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url) << text;
    return *url;
}

URLRequest get(const std::string& url) { return URLRequest { .url = address(url) }; }

NavigationRef newNavigation()
{
    static uint64_t serial = 0;
    return std::make_shared<Navigation>(++serial, Navigation::Origin::engine, std::nullopt);
}

TEST(HeldMoves, TheNewestHeldMoveIsTheOneToFollow)
{
    PageNotes notes;
    std::optional<HeldRequest> held;
    EXPECT_EQ(holdMove(MoveVerdict::held, get("https://one.example/"), DownloadAsker::page(), notes, held),
        HoldOutcome::held);
    EXPECT_EQ(holdMove(MoveVerdict::held, get("https://two.example/"), DownloadAsker::frame("ads.example"), notes,
                  held),
        HoldOutcome::held);
    ASSERT_TRUE(notes.heldMove);
    EXPECT_EQ(notes.heldMove->url, address("https://two.example/"));

    auto follow = heldMoveToFollow(notes, held);
    ASSERT_TRUE(follow);
    EXPECT_EQ(follow->request.url, address("https://two.example/"));
    PersonsLoad load = personsLoadForHeldMove(*follow, 3, 9);
    EXPECT_EQ(load.watch.waitingFor, PersonsLoadGuard::Kind::address(address("https://two.example/")));
    EXPECT_EQ(load.asker, DownloadAsker::frame("ads.example"));
    EXPECT_EQ(load.destination, address("https://two.example/"));
    EXPECT_EQ(load.mark, 4);
    EXPECT_EQ(load.inputsAtStart, 9);
    EXPECT_EQ(load.stage, PersonsLoadStage::notIssued);

    EXPECT_EQ(holdMove(MoveVerdict::blocked, get("https://three.example/"), std::nullopt, notes, held),
        HoldOutcome::listed);
    EXPECT_EQ(notes.heldMove->url, address("https://two.example/"));
}

TEST(HeldMoves, AfterStayingFurtherMovesAreOnlyListedUntilANewPage)
{
    PageNotes notes;
    std::optional<HeldRequest> held;
    holdMove(MoveVerdict::held, get("https://one.example/"), std::nullopt, notes, held);
    stayOnPage(notes, held);
    EXPECT_FALSE(notes.heldMove);
    EXPECT_FALSE(held);
    EXPECT_FALSE(heldMoveToFollow(notes, held));
    EXPECT_EQ(holdMove(MoveVerdict::held, get("https://two.example/"), std::nullopt, notes, held),
        HoldOutcome::listed);
    EXPECT_FALSE(notes.heldMove);

    resetPageNotes(notes, held, Standing::pages, false); // the page moved itself
    EXPECT_TRUE(notes.choseStay);
    resetPageNotes(notes, held, Standing::persons, false);
    EXPECT_FALSE(notes.choseStay);
    EXPECT_EQ(holdMove(MoveVerdict::held, get("https://two.example/"), std::nullopt, notes, held),
        HoldOutcome::held);
}

TEST(HeldMoves, AFormThePageSentIsListedButNeverOfferedToFollow)
{
    PageNotes notes;
    std::optional<HeldRequest> held;
    URLRequest form = get("https://other.example/collect");
    form.method = "POST";
    form.hasBody = true;
    EXPECT_EQ(holdMove(MoveVerdict::held, form, DownloadAsker::page(), notes, held), HoldOutcome::formListedOnly);
    EXPECT_FALSE(notes.heldMove);
    EXPECT_FALSE(held);
}

TEST(HeldMoves, TheBlockedListKeepsTheNewestTwentyAndCountsThemAll)
{
    PageNotes notes;
    for (int i = 1; i <= 21; ++i)
        notes.noteBlocked(BlockedItem::Kind::move, address("https://site" + std::to_string(i) + ".example/"),
            PageNotes::blockedLimit);
    ASSERT_EQ(notes.blocked.size(), 20u);
    EXPECT_EQ(notes.blocked.front().url, address("https://site2.example/"));
    EXPECT_EQ(notes.blockedCount, 21);

    std::optional<HeldRequest> held;
    resetPageNotes(notes, held, Standing::pages, false);
    EXPECT_EQ(notes.blockedCount, 21); // a page that redirects itself keeps them
    resetPageNotes(notes, held, Standing::pages, true);
    EXPECT_EQ(notes.blockedCount, 0);
    EXPECT_TRUE(notes.blocked.empty());
}

TEST(HeldMoves, APopUpListsItsBlockedItemsOnItsFirstOpener)
{
    struct Session {
        PageNotes notes;
        Session* opener = nullptr;
    };
    Session tab, popup, popupOfPopup;
    popup.opener = &tab;
    popupOfPopup.opener = &popup;
    std::function<Session*(Session&)> openerOf = [](Session& s) { return s.opener; };

    sessionListingBlockedItems(popupOfPopup, openerOf)
        .notes.noteBlocked(BlockedItem::Kind::move, address("https://away.example/"), PageNotes::blockedLimit);
    EXPECT_EQ(tab.notes.blockedCount, 1);
    EXPECT_EQ(popup.notes.blockedCount, 0);
    EXPECT_EQ(popupOfPopup.notes.blockedCount, 0);
    EXPECT_EQ(&sessionListingBlockedItems(tab, openerOf), &tab);

    tab.opener = &popupOfPopup; // a chain that loops still ends
    EXPECT_EQ(&sessionListingBlockedItems(popup, openerOf), &popupOfPopup);
}

TEST(HeldMoves, TheMoveAWindowStoppedIsRecognised)
{
    auto stoppedNavigation = newNavigation();
    std::optional<StoppedMove> stopped = StoppedMove { stoppedNavigation, address("https://away.example/a") };
    EXPECT_TRUE(isStoppedMove(stopped, stoppedNavigation, std::nullopt));
    EXPECT_FALSE(isStoppedMove(stopped, newNavigation(), address("https://away.example/a")));
    EXPECT_TRUE(isStoppedMove(stopped, nullptr, address("https://AWAY.example/a#f")));
    EXPECT_FALSE(isStoppedMove(stopped, nullptr, std::nullopt));
    EXPECT_FALSE(isStoppedMove(std::nullopt, stoppedNavigation, std::nullopt));
}

class MoveInFlightTest : public testing::Test {
protected:
    MoveInFlight move() { return { allowedMove, activity, inFlightNavigation }; }

    void allow(const char* url, Standing standing, std::optional<Standing> withoutInput, Duration decidedAt,
        NavigationRef navigation = nullptr)
    {
        allowedMove = MoveStanding { .url = address(url), .standing = standing, .withoutInput = withoutInput,
            .isUnderWay = true, .navigation = std::move(navigation), .decidedAt = decidedAt };
    }

    std::optional<MoveStanding> allowedMove;
    PageActivity activity;
    NavigationRef inFlightNavigation;
    std::optional<MoveStanding> namedLoadStanding;
    NavigationAskers askers;
    std::optional<StoppedMove> stoppedByAWindow;
};

TEST_F(MoveInFlightTest, APopUpSpendingTheInputStopsAMoveThatStoodOnlyOnIt)
{
    auto navigation = newNavigation();
    allow("https://away.example/", Standing::persons, std::nullopt, 10s, navigation);
    noteAllowedMoveStarted(move(), newNavigation()); // not this move's
    EXPECT_FALSE(activity.inFlight);
    noteAllowedMoveStarted(move(), navigation);
    EXPECT_EQ(activity.inFlight, Standing::persons);

    auto spent = spendInput(move(), namedLoadStanding, askers, stoppedByAWindow, 10500ms);
    ASSERT_TRUE(spent.stoppedMove);
    EXPECT_EQ(spent.stoppedMove->url, address("https://away.example/"));
    EXPECT_EQ(spent.stoppedMove->navigation, navigation);
    EXPECT_FALSE(allowedMove);
    EXPECT_FALSE(activity.inFlight);
    EXPECT_FALSE(inFlightNavigation);
    EXPECT_TRUE(activity.inputSpent);
    EXPECT_EQ(activity.spentAt, Duration(10500ms));
    EXPECT_TRUE(isStoppedMove(stoppedByAWindow, navigation, std::nullopt));
}

TEST_F(MoveInFlightTest, ASameSiteMoveFallsBackToItsOwnStanding)
{
    allow("https://news.example/next", Standing::persons, Standing::pages, 10s);
    auto spent = spendInput(move(), namedLoadStanding, askers, stoppedByAWindow, 10900ms);
    EXPECT_FALSE(spent.stoppedMove);
    EXPECT_EQ(allowedMove->standing, Standing::pages);
    EXPECT_FALSE(activity.inFlight); // not started: nothing in flight to lower
}

TEST_F(MoveInFlightTest, AMoveDecidedOverASecondAgoAndNotStartedIsLeftAlone)
{
    allow("https://away.example/", Standing::persons, std::nullopt, 10s);
    auto spent = spendInput(move(), namedLoadStanding, askers, stoppedByAWindow, 11500ms);
    EXPECT_FALSE(spent.stoppedMove);
    EXPECT_EQ(allowedMove->standing, Standing::persons);
}

TEST_F(MoveInFlightTest, TheNamedLoadIsRefusedWhenItStoodOnlyOnTheInput)
{
    const Url named = address("https://away.example/");
    askers.issued = NavigationAskers::Issued { named, DownloadAsker::person() };
    namedLoadStanding = MoveStanding { .url = named, .standing = Standing::persons, .withoutInput = std::nullopt };
    auto spent = spendInput(move(), namedLoadStanding, askers, stoppedByAWindow, 5s);
    EXPECT_EQ(spent.refusedNamedLoad, named);

    namedLoadStanding->withoutInput = Standing::pages;
    spent = spendInput(move(), namedLoadStanding, askers, stoppedByAWindow, 5s);
    EXPECT_FALSE(spent.refusedNamedLoad);
    EXPECT_EQ(namedLoadStanding->standing, Standing::pages);
}

TEST_F(MoveInFlightTest, OnlyItsOwnNavigationEndsTheMove)
{
    auto navigation = newNavigation();
    allow("https://away.example/", Standing::persons, Standing::pages, 0s, navigation);
    noteAllowedMoveStarted(move(), navigation);

    endMove(move(), std::nullopt, newNavigation(), false); // another navigation failed
    EXPECT_EQ(activity.inFlight, Standing::persons);
    EXPECT_TRUE(allowedMove->isUnderWay);
    EXPECT_TRUE(allowedMoveFor(allowedMove, navigation));
    EXPECT_FALSE(allowedMoveFor(allowedMove, newNavigation()));

    endMove(move(), std::nullopt, navigation, false);
    EXPECT_FALSE(activity.inFlight);
    ASSERT_TRUE(allowedMove);
    EXPECT_FALSE(allowedMove->isUnderWay);
    endMove(move(), std::nullopt, navigation, true);
    EXPECT_FALSE(allowedMove);

    // A move whose navigation is not known is ended by its address.
    allow("https://away.example/", Standing::pages, Standing::pages, 0s);
    endMove(move(), address("https://elsewhere.example/"), nullptr, true);
    EXPECT_TRUE(allowedMove);
    endMove(move(), address("https://away.example/#x"), nullptr, true);
    EXPECT_FALSE(allowedMove);
}

TEST(NamedAddress, AnotherNavigationDropsIt)
{
    auto named = newNavigation();
    std::optional<NamedAddress> address = NamedAddress { Url::parse("https://shop.example/"), nullptr, true, false };
    EXPECT_FALSE(claimNamedAddress(address, true, named));
    EXPECT_EQ(address->navigation, named);
    noteNamedAddressStarted(address, named);
    EXPECT_TRUE(address->hasStarted);
    dropNamedAddressOnFailure(address, newNavigation());
    EXPECT_TRUE(address);
    noteNamedAddressStarted(address, newNavigation());
    EXPECT_FALSE(address);

    address = NamedAddress { Url::parse("https://shop.example/"), nullptr, true, false };
    EXPECT_TRUE(claimNamedAddress(address, false, newNavigation()));
    EXPECT_FALSE(address);
}

} // namespace
} // namespace tavro
