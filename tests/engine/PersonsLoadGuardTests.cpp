/*
 * Checks the rules for a load the person asked for without an engine: plain values go in, and
 * actions, outcomes and gate decisions come out. A load is begun, issued with a navigation and let
 * go; the tests then drop it, fail it, end it or set a page's own navigation against it. What its
 * guard remembers of earlier drops decides how far the next attempt goes. Time is passed in as a
 * value, so nothing has to wait.
 */
#include "engine/PersonsLoad.h"
#include "engine/PersonsLoadGuard.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavro {
namespace {

using namespace std::chrono_literals;
using Kind = PersonsLoadGuard::Kind;
using Action = PersonsLoadGuard::Action;
using A = PersonsLoadGuard::Action::Type;

using testing::address;

// Each call gives a navigation of its own, so a test can hand in one that is surely not the
// load's. The serial runs on across tests, and none of them relies on its value.
NavigationRef newNavigation()
{
    static uint64_t serial = 0;
    return std::make_shared<Navigation>(++serial, Navigation::Origin::issued, std::nullopt);
}

URLRequest get(const char* url) { return URLRequest { .url = address(url) }; }

// A load made from this request counts as sending a form, even though letGoLoad() passes false to
// letGo().
URLRequest post(const char* url)
{
    URLRequest request = get(url);
    request.method = "POST";
    request.hasBody = true;
    return request;
}

// The person's address load, handed to the engine and let through.
PersonsLoad letGoLoad(const URLRequest& request)
{
    // Starts from mark 0 and an input count of 0, so a later inputsReceived of 1 means that input
    // came after the load began.
    PersonsLoad load = PersonsLoad::begin(Kind::address(request.url), request, 0, 0);
    load.destination = request.url;
    // The outcome asks the caller to arm a watch for the start. Nothing here does so, and the load
    // stays let go until a test moves it on.
    EXPECT_EQ(load.noteIssued(newNavigation()), PersonsLoad::IssueOutcome::armStartWatch);
    load.letGo(false);
    return load;
}

// Keeps only the types, so a whole run of attempts can be compared as one list.
std::vector<A> typesOf(const std::vector<Action>& actions)
{
    std::vector<A> types;
    for (const auto& action : actions)
        types.push_back(action.type);
    return types;
}

// Each drop is answered more strongly than the one before: once more in the same web view, then
// twice in a fresh one, and at the fourth drop not at all.
TEST(PersonsLoadGuard, ALoadThePageKeepsDroppingIsTriedFourTimesThenGivenUp)
{
    PersonsLoad load = letGoLoad(get("https://shop.example/"));
    std::vector<Action> actions;
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto action = load.noteDropped();
        ASSERT_TRUE(action);
        actions.push_back(*action);
        // Done after the fourth drop too. Issuing doesn't revive a load that was given up, as
        // isWatching() shows below.
        load.noteIssued(newNavigation());
        load.letGo(false);
    }
    EXPECT_EQ(typesOf(actions), (std::vector<A> { A::issueAgain, A::carryInFreshWebView, A::carryInFreshWebView,
        A::giveUp }));
    // The action carries what to load, so whoever carries it out can repeat the address from the
    // action alone.
    EXPECT_EQ(actions.front().kind, Kind::address(address("https://shop.example/")));
    EXPECT_EQ(PersonsLoadGuard::failureMessage(actions.back()),
        std::optional<std::string>("This page kept stopping the page you asked for."));
    EXPECT_FALSE(load.isWatching());
    EXPECT_EQ(load.noteDropped(), std::nullopt); // nothing is watched any more
}

// A load that didn't start skips the plain second try a dropped one gets, so the third end already
// gives up. The bare guard is enough here, with waitingFor set by hand.
TEST(PersonsLoadGuard, ALoadThatNeverStartsGoesStraightToFreshWebViews)
{
    PersonsLoadGuard guard;
    guard.waitingFor = Kind::reload();
    std::vector<Action> actions;
    for (int attempt = 0; attempt < 3; ++attempt)
        actions.push_back(guard.loadEnded(PersonsLoadEnd::didNotStart));
    EXPECT_EQ(typesOf(actions), (std::vector<A> { A::carryInFreshWebView, A::carryInFreshWebView, A::giveUp }));
    // Giving up puts the guard back to its initial state, so a later load isn't charged with these
    // attempts.
    EXPECT_EQ(guard, PersonsLoadGuard {});
}

// Sending a form again could do the same thing twice, such as placing an order, so the first drop
// already ends the attempts.
TEST(PersonsLoadGuard, AFormDroppedOnceIsReportedAndNeverSentAgain)
{
    PersonsLoad load = letGoLoad(post("https://shop.example/checkout"));
    EXPECT_TRUE(load.watch.sendsAForm);
    auto action = load.noteDropped();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->type, A::formStopped);
    EXPECT_EQ(PersonsLoadGuard::failureMessage(*action),
        std::optional<std::string>("This page stopped your form from being sent. Tavro did not send it again."));
    EXPECT_FALSE(load.isWatching());
    EXPECT_TRUE(load.watch.formWasStopped);
    EXPECT_TRUE(load.isGuarding()); // the page's moves stay refused

    // A GET the policy finds sending a form is stopped the same way.
    PersonsLoad reissued = letGoLoad(get("https://shop.example/search"));
    // The true given here counts over the false that letGoLoad() passed before, even for a GET
    // without a body.
    reissued.letGo(true);
    EXPECT_EQ(reissued.noteDropped()->type, A::formStopped);
}

TEST(PersonsLoadGuard, EndingsOtherThanTheDropsStopWatchingWithoutAction)
{
    for (auto reason : { PersonsLoadEnd::arrived, PersonsLoadEnd::failed, PersonsLoadEnd::stopped,
             PersonsLoadEnd::turnedAway }) {
        PersonsLoad load = letGoLoad(get("https://shop.example/"));
        // The result tells whether there was a watched load to end: true the first time, false
        // when the same end is reported again.
        EXPECT_TRUE(load.end(reason));
        EXPECT_FALSE(load.isWatching());
        EXPECT_EQ(load.stage, PersonsLoadStage::notIssued);
        EXPECT_FALSE(load.navigation);
        EXPECT_FALSE(load.end(reason));
    }
}

// The error alone doesn't decide. Cancelled and interrupted both mean that the page dropped the
// load, but after a fraud warning an interruption ends it, while a cancellation still leads to
// another try. A time-out is a failure in its own right.
TEST(PersonsLoadGuard, ProvisionalFailuresByError)
{
    struct Case {
        const char* name;
        LoadError error;
        bool warningShown;
        std::optional<A> expected; // none: the load stopped watching
    };
    const LoadError cancelled { LoadError::Domain::url, LoadError::cancelled };
    const LoadError interrupted { LoadError::Domain::webKit, LoadError::frameLoadInterruptedByPolicyChange };
    const LoadError timedOut { LoadError::Domain::url, LoadError::timedOut };
    const Case cases[] = {
        { "a cancellation is the page dropping it", cancelled, false, A::issueAgain },
        { "an interruption is the page dropping it", interrupted, false, A::issueAgain },
        { "an interruption by the fraud warning stops it", interrupted, true, A::none },
        { "a cancellation after the warning is still a drop", cancelled, true, A::issueAgain },
        { "a real error fails it", timedOut, false, A::none },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PersonsLoad load = letGoLoad(get("https://shop.example/"));
        load.aWarningWasShown = row.warningShown;
        // Must leave the load untouched, since the same load meets its real failure on the next
        // line.
        EXPECT_EQ(load.failed(newNavigation(), row.error), std::nullopt); // another navigation
        auto action = load.failed(load.navigation, row.error);
        // There are two kinds of nothing: no action at all when the failure belongs to another
        // navigation, and an action of type none when the load has ended and nothing is left to
        // do.
        ASSERT_TRUE(action);
        EXPECT_EQ(action->type, row.expected);
        EXPECT_EQ(load.stage, PersonsLoadStage::notIssued);
    }
}

TEST(PersonsLoadGuard, IssuingWithoutANavigationTurnsTheLoadAway)
{
    // The mark goes one up from the number passed in, 4 to 5, while the input count of 7 is kept
    // as it is for later comparison.
    PersonsLoad load = PersonsLoad::begin(Kind::reload(), std::nullopt, 4, 7);
    EXPECT_EQ(load.mark, 5);
    EXPECT_EQ(load.inputsAtStart, 7);
    EXPECT_EQ(load.noteIssued(nullptr), PersonsLoad::IssueOutcome::endTurnedAway);
    // A load that was never begun ignores a navigation, yet being handed none is still reported as
    // turned away.
    EXPECT_EQ(PersonsLoad().noteIssued(newNavigation()), PersonsLoad::IssueOutcome::ignored);
    EXPECT_EQ(PersonsLoad().handTo(nullptr), PersonsLoad::IssueOutcome::endTurnedAway);

    auto navigation = newNavigation();
    // The outcome above only told the caller to end the load. The load itself is still watched, so
    // it can take a navigation now.
    load.noteIssued(navigation);
    // A redirect is an answer from the server, so it counts as the start without a separate
    // notice.
    load.noteRedirected(navigation, address("https://shop.example/moved"));
    EXPECT_EQ(load.stage, PersonsLoadStage::started);
    EXPECT_EQ(load.redirectedTo, address("https://shop.example/moved"));
    load.letGo(false);
    EXPECT_EQ(load.stage, PersonsLoadStage::started); // a started load stays started
}

// The number of fresh web views so far decides the form of the step. At 1 it stays Kind::back()
// and the history is carried along; at 2 it becomes the address it leads to, and the history is
// left behind.
TEST(PersonsLoadGuard, TheSecondFreshWebViewLoadsAHistoryStepByItsAddress)
{
    PersonsLoad load = PersonsLoad::begin(Kind::back(), std::nullopt, 0, 0);
    load.destination = address("https://shop.example/before");
    load.watch.freshWebViewsSoFar = 1;
    EXPECT_EQ(load.kindForFreshWebView(Kind::back()), (std::pair { Kind::back(), true }));
    load.watch.freshWebViewsSoFar = 2;
    auto [kind, keepsHistory] = load.kindForFreshWebView(Kind::back());
    EXPECT_EQ(kind, Kind::historyItem(address("https://shop.example/before")));
    EXPECT_FALSE(keepsHistory);
    // The changed kind is written back to the guard, so that it waits for what is really being
    // loaded.
    EXPECT_EQ(load.watch.waitingFor, kind);
}

TEST(PersonsLoadGuard, AHeldHistoryStepIsReleasedByItsOwnTokenOnly)
{
    int armed = 0;
    PersonsLoad load = PersonsLoad::begin(Kind::forward(), std::nullopt, 0, 0);
    load.destination = address("https://shop.example/next");
    int token = load.hold(armed);
    EXPECT_EQ(load.stage, PersonsLoadStage::held);
    // A token that isn't this hold's releases nothing and leaves the hold in place, as the next
    // call proves.
    EXPECT_EQ(load.releaseHeld(token + 1), std::nullopt);
    auto release = load.releaseHeld(token);
    ASSERT_TRUE(release);
    // The step began as Kind::forward() but is issued again by its destination, which is known
    // here.
    EXPECT_EQ(release->issueAgain, Kind::historyItem(address("https://shop.example/next")));
    EXPECT_EQ(load.stage, PersonsLoadStage::notIssued);
    EXPECT_EQ(load.releaseHeld(token), std::nullopt);

    // Without a destination there is no address to issue, so releasing the hold turns the load
    // away.
    PersonsLoad nowhere = PersonsLoad::begin(Kind::back(), std::nullopt, 0, 0);
    EXPECT_TRUE(nowhere.releaseHeld(nowhere.hold(armed))->endTurnedAway);
}

// While the person's load is watched, a page's own navigation passes if it is a real click on a
// link, or a script soon after new input. During a restore only the real click passes; the others
// wait, even with input one second old.
TEST(PersonsLoadGate, WhatThePagesOwnNavigationsMayDo)
{
    // Any instant would do, as only the distance to it counts: now - 4s lies within the five
    // seconds, now - 6s doesn't.
    const Duration now = 100s;
    struct Case {
        const char* name;
        NavigationKind kind;
        bool scripted;
        bool awaitingRestore;
        std::optional<Duration> inputAt;
        // Set against the load's count at its start, which is 0: with 1 there was input since
        // then, with 0 there was none, however recent inputAt is.
        int inputsReceived;
        PersonsLoadGate expected;
    };
    using G = PersonsLoadGate;
    const Case cases[] = {
        { "a real click overtakes", NavigationKind::linkActivated, false, false, {}, 0, G::letThrough },
        { "a script with no new input", NavigationKind::other, true, false, {}, 0, G::refuse },
        { "a script within 5 s of new input", NavigationKind::other, true, false, now - 4s, 1, G::letThrough },
        { "a script 6 s after new input", NavigationKind::other, true, false, now - 6s, 1, G::refuse },
        { "input from before the load began", NavigationKind::other, true, false, now - 1s, 0, G::refuse },
        { "a scripted link while restoring", NavigationKind::linkActivated, true, true, now - 1s, 1,
            G::awaitRestore },
        { "a click while restoring", NavigationKind::linkActivated, false, true, {}, 0, G::letThrough },
        { "anything else while restoring", NavigationKind::reload, false, true, now - 1s, 1, G::awaitRestore },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PersonsLoad load = letGoLoad(get("https://shop.example/"));
        PageActivity activity;
        if (row.inputAt)
            activity.lastInput = PageActivity::Input { *row.inputAt, true, std::nullopt };
        NavigationFacts facts { .url = address("https://other.example/"), .kind = row.kind, .scripted = row.scripted };
        EXPECT_EQ(load.gate(facts, row.awaitingRestore, row.inputsReceived, activity, now), row.expected);
    }
    NavigationFacts script { .url = address("https://other.example/") };
    // With no load to protect the gate takes no side, which is a different answer from letting the
    // navigation through.
    EXPECT_EQ(PersonsLoad().gate(script, false, 0, PageActivity {}, now), PersonsLoadGate::none);
}

// A refusal settles two things: whether to list the move and whether the load counts as dropped.
// The first time both apply. The second time a move is already listed and the load has not been
// let go again, so neither does.
TEST(PersonsLoadGate, RefusalsAreListedOnceAndDropALetGoLoad)
{
    PersonsLoad load = letGoLoad(get("https://shop.example/"));
    auto first = load.refusePageMove(false);
    EXPECT_TRUE(first.listAsBlocked);
    ASSERT_TRUE(first.dropAction);
    EXPECT_EQ(first.dropAction->type, A::issueAgain);
    load.noteIssued(newNavigation()); // issued again, not yet let go
    auto second = load.refusePageMove(false);
    EXPECT_FALSE(second.listAsBlocked);
    EXPECT_FALSE(second.dropAction);

    int armed = 0;
    PersonsLoad held = PersonsLoad::begin(Kind::back(), std::nullopt, 0, 0);
    held.hold(armed);
    auto released = held.refusePageMove(true);
    // Here the refusal itself ends the hold, and the step goes on as the Kind::back() it began as.
    // The token returns to 0, so no hold is left for a later release.
    EXPECT_EQ(released.issueAgain, Kind::back());
    EXPECT_EQ(held.stage, PersonsLoadStage::notIssued);
    EXPECT_EQ(held.startBoundToken, 0);
}

// A navigation belongs to the load if it goes to the load's address or to the one passed beside
// it, or if it is a script's while the person's move is in flight. A real click elsewhere stays
// separate even then.
TEST(PersonsLoadGate, RecognisingThePersonsLoadAmongThePagesNavigations)
{
    PersonsLoad load = letGoLoad(get("https://shop.example/a"));
    PageActivity idle;
    PageActivity moving;
    moving.inFlight = Standing::persons;
    // Capitals in the host and a fragment don't make it another page, so this still counts as the
    // load's own address.
    NavigationFacts same { .url = address("https://SHOP.example/a#x") };
    NavigationFacts script { .url = address("https://elsewhere.example/") };
    NavigationFacts click { .url = address("https://elsewhere.example/"), .kind = NavigationKind::linkActivated,
        .scripted = false };
    EXPECT_TRUE(load.isNavigation(same, true, std::nullopt, idle));
    EXPECT_FALSE(load.isNavigation(same, false, std::nullopt, idle)); // not from this page
    EXPECT_TRUE(load.isNavigation(script, true, address("https://elsewhere.example/"), idle));
    EXPECT_FALSE(load.isNavigation(script, true, std::nullopt, idle));
    EXPECT_TRUE(load.isNavigation(script, true, std::nullopt, moving)); // continues the load
    EXPECT_FALSE(load.isNavigation(click, true, std::nullopt, moving));
}

// A challenge from the load's own host is the load's, in whatever case the name is written, and a
// proxy's is not, even under that name.
TEST(PersonsLoadGate, SignInChallengesOfTheLoad)
{
    PersonsLoad load = letGoLoad(get("https://shop.example/a"));
    EXPECT_TRUE(load.isChallengeFor("SHOP.example", false, std::nullopt));
    EXPECT_FALSE(load.isChallengeFor("shop.example", true, std::nullopt)); // a proxy's
    EXPECT_FALSE(load.isChallengeFor("login.example", false, address("https://login.example/")));
    // Only the stage changes between the two login.example checks. Before the start another host's
    // challenge isn't the load's; after it, the load may have been led there.
    load.stage = PersonsLoadStage::started;
    EXPECT_TRUE(load.isChallengeFor("login.example", false, address("https://login.example/")));
}

} // namespace
} // namespace tavro
