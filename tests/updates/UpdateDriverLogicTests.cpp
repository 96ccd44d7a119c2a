/*
 * Tests the update driver's decisions as a table. Each row puts the logic in a known state, passes
 * one input to `handle`, and compares the events and actions it returns and the state it leaves.
 * The logic is a plain value that can be copied and compared, so no real updater, network or clock
 * takes part. A second test keeps one object through several calls, because what it checks depends
 * on state carried from one cycle to the next.
 */
#include "updates/UpdateDriverLogic.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tavro {
namespace {

using In = UpdateDriverInput;
using IK = UpdateDriverInput::Kind;
using A = UpdateDriverAction;
using AK = UpdateDriverAction::Kind;
using E = UpdateEvent;
using EK = UpdateEvent::Kind;
using C = UpdateDriverChoice;

// Two different versions, so a row can tell whether the state and the staged event carry the new
// offer or the one already held.
const UpdateVersion v {"2.1", "210"};
const UpdateVersion w {"2.2", "220"};
// An error code has its special meaning only together with this domain: 1001 here says there is no
// update, while 1001 from another domain is an ordinary failure.
const char* domain = UpdateDriverLogic::errorDomain;

// Starts from the default state, so a row spells out just the fields that differ from it and all
// others are expected at their defaults.
UpdateDriverLogic with(std::function<void(UpdateDriverLogic&)> set)
{
    UpdateDriverLogic logic;
    set(logic);
    return logic;
}

// One case of the policy. The lists are compared whole, so the order counts, and an empty list
// means the input must produce nothing of that sort.
struct Row {
    const char* name;
    UpdateDriverLogic before;
    In input;
    std::vector<E> events;
    std::vector<A> actions;
    // The complete state afterwards, not just the fields of interest, so a flag changed by
    // accident fails the row too.
    UpdateDriverLogic after;
};

TEST(UpdateDriverLogic, EveryRowOfThePolicy)
{
    const UpdateDriverLogic fresh;
    // Takes its argument by value, so `reported(fresh)` returns a marked copy and leaves `fresh`
    // as it was. The mark says this cycle has already given its outcome; `cycleFinished` reads it
    // to choose between silence and a failure.
    auto reported = [](UpdateDriverLogic l) { l.cycleReported = true; return l; };
    const auto immediate = with([](auto& l) { l.hasImmediateInstall = true; });
    // An offer of `v` still waiting for its answer. `cycleReported` is left unset, so the row with
    // a second offer also shows that staging sets it.
    const auto kept = with([](auto& l) { l.hasKeptReply = true; l.offered = true; l.foundVersion = v; });
    const auto failed = E::failedWith(UpdateFailure::failed);
    const auto cannot = E::failedWith(UpdateFailure::cannotUpdateHere);

    // Outside the end of a cycle, a row that emits none, staged, failed or withdrawn leaves
    // `cycleReported` set, while found alone does not: `w` found from `fresh` would leave it
    // unset, but found from `immediate` leaves it set because the withdrawal came first. Where
    // something old gives way to something new, the old is let go first: with `v` kept and `w`
    // offered, the actions are dismiss the kept reply, then keep the incoming one.
    const Row rows[] = {
        {"a valid update is found", fresh, In::withVersion(IK::foundValidUpdate, v), {E::of(EK::found)}, {},
         with([](auto& l) { l.foundVersion = v; })},

        {"abort withdraws an install-on-quit update", immediate, In::withError(IK::aborted, "other", 5),
         {E::of(EK::withdrawn)}, {A::of(AK::dropImmediateInstall)}, reported(fresh)},
        {"abort with no update says nothing", fresh, In::withError(IK::aborted, domain, 1001), {}, {}, fresh},
        {"abort where the copy cannot be replaced (1003)", fresh, In::withError(IK::aborted, domain, 1003), {cannot}, {}, reported(fresh)},
        {"abort where the copy cannot be replaced (1005)", fresh, In::withError(IK::aborted, domain, 1005), {cannot}, {}, reported(fresh)},
        {"abort with another code", fresh, In::withError(IK::aborted, domain, 2001), {failed}, {}, reported(fresh)},
        {"abort of another domain with code 1001", fresh, In::withError(IK::aborted, "g-io-error-quark", 1001), {failed}, {}, reported(fresh)},

        {"will install on quit", fresh, In::withVersion(IK::willInstallOnQuit, v), {E::staged(v)},
         {A::of(AK::keepImmediateInstall)}, reported(immediate)},

        {"shown update already downloaded is offered", fresh, In::updateFound(UpdateDriverStage::downloaded, v, false),
         {E::staged(v)}, {A::of(AK::keepIncoming)},
         with([](auto& l) { l.foundVersion = v; l.hasKeptReply = true; l.offered = true; l.cycleReported = true; })},
        {"shown update while installing is offered", fresh, In::updateFound(UpdateDriverStage::installing, v, false),
         {E::staged(v)}, {A::of(AK::keepIncoming)},
         with([](auto& l) { l.foundVersion = v; l.hasKeptReply = true; l.offered = true; l.cycleReported = true; })},
        {"a second offer closes the older one first", kept, In::updateFound(UpdateDriverStage::downloaded, w, false),
         {E::staged(w)}, {A::answerKept(C::dismiss), A::of(AK::keepIncoming)},
         with([](auto& l) { l.foundVersion = w; l.hasKeptReply = true; l.offered = true; l.cycleReported = true; })},
        {"information only is dismissed", fresh, In::updateFound(UpdateDriverStage::notDownloaded, v, true),
         {E::of(EK::none)}, {A::answerIncoming(C::dismiss)}, with([](auto& l) { l.foundVersion = v; l.cycleReported = true; })},
        {"a real update is downloaded", fresh, In::updateFound(UpdateDriverStage::notDownloaded, v, false),
         {E::of(EK::found)}, {A::answerIncoming(C::install)}, with([](auto& l) { l.foundVersion = v; })},
        {"a shown update withdraws the install-on-quit one first", immediate,
         In::updateFound(UpdateDriverStage::notDownloaded, w, false), {E::of(EK::withdrawn), E::of(EK::found)},
         {A::of(AK::dropImmediateInstall), A::answerIncoming(C::install)},
         with([](auto& l) { l.foundVersion = w; l.cycleReported = true; })},

        {"error shown", fresh, In::withError(IK::errorShown, domain, 2001), {failed}, {A::of(AK::acknowledge)}, reported(fresh)},
        {"error shown for no update is only acknowledged", fresh, In::withError(IK::errorShown, domain, 1001), {},
         {A::of(AK::acknowledge)}, fresh},
        {"error shown where the copy cannot be replaced", fresh, In::withError(IK::errorShown, domain, 1003), {cannot},
         {A::of(AK::acknowledge)}, reported(fresh)},

        {"installing, the program still runs", fresh, In::installingShown(true), {}, {A::of(AK::keepRetryQuit)},
         with([](auto& l) { l.hasRetryQuit = true; })},
        {"installing, the program was ended", with([](auto& l) { l.hasRetryQuit = true; }), In::installingShown(false), {},
         {A::of(AK::dropRetryQuit)}, fresh},

        {"no update found", fresh, In::of(IK::noUpdateFound), {E::of(EK::none)}, {}, reported(fresh)},

        {"cycle ends with an install-on-quit update held", reported(immediate), In::of(IK::cycleFinished),
         {E::of(EK::withdrawn)}, {A::of(AK::dropImmediateInstall)}, fresh},
        {"cycle ends after an outcome", reported(fresh), In::of(IK::cycleFinished), {}, {}, fresh},
        {"cycle ends with no outcome", fresh, In::of(IK::cycleFinished), {failed}, {}, fresh},

        {"ready to install after the person chose to", with([](auto& l) { l.choseInstall = true; }), In::of(IK::readyToInstall),
         {}, {A::answerIncoming(C::install)}, with([](auto& l) { l.choseInstall = true; })},
        {"ready to install offers the found version", with([](auto& l) { l.foundVersion = v; }), In::of(IK::readyToInstall),
         {E::staged(v)}, {A::of(AK::keepIncoming)},
         with([](auto& l) { l.foundVersion = v; l.hasKeptReply = true; l.offered = true; l.cycleReported = true; })},
        {"ready to install with nothing found", fresh, In::of(IK::readyToInstall), {}, {A::answerIncoming(C::dismiss)}, fresh},

        {"not-found shown", fresh, In::of(IK::notFoundShown), {E::of(EK::none)}, {A::of(AK::acknowledge)}, reported(fresh)},

        {"dismissal lets go of everything but the install-on-quit closure",
         with([](auto& l) { l.hasKeptReply = l.choseInstall = l.hasRetryQuit = l.offered = l.hasImmediateInstall = true; }),
         In::of(IK::installDismissed), {E::of(EK::withdrawn)}, {A::of(AK::dropKept), A::of(AK::dropRetryQuit)},
         with([](auto& l) { l.hasImmediateInstall = true; l.cycleReported = true; })},
        {"dismissal of an offer already answered", with([](auto& l) { l.choseInstall = true; }), In::of(IK::installDismissed),
         {E::of(EK::withdrawn)}, {}, reported(fresh)},
        {"dismissal with nothing held", fresh, In::of(IK::installDismissed), {}, {}, fresh},

        {"install now with an install-on-quit update", immediate, In::of(IK::installRequested), {E::of(EK::installBegan)},
         {A::of(AK::callImmediateInstall)}, immediate},
        {"install now answers the kept offer", kept, In::of(IK::installRequested), {E::of(EK::installBegan)},
         {A::answerKept(C::install)}, with([](auto& l) { l.choseInstall = true; l.offered = true; l.foundVersion = v; })},
        {"install now retries the quit", with([](auto& l) { l.hasRetryQuit = true; }), In::of(IK::installRequested),
         {E::of(EK::installBegan)}, {A::of(AK::callRetryQuit)}, with([](auto& l) { l.hasRetryQuit = true; })},
        {"install now with nothing held", fresh, In::of(IK::installRequested), {E::of(EK::installBegan)}, {}, fresh},
    };
    // The rows are independent of each other, so their order has no effect and a new case can go
    // anywhere.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // `handle` changes the object it is called on and the table is const, so each row works on
        // a copy.
        UpdateDriverLogic logic = row.before;
        UpdateDriverStep step = logic.handle(row.input);
        // EXPECT rather than ASSERT, so a wrong event list still lets the actions, the state and
        // the remaining rows be checked.
        EXPECT_EQ(step.events, row.events);
        EXPECT_EQ(step.actions, row.actions);
        EXPECT_EQ(logic, row.after);
    }
}

// The table tests single inputs. This one checks that the mark set by an outcome silences one
// cycle end and no more.
TEST(UpdateDriverLogic, TwoCycleEndsInARowBothReportAFailure)
{
    UpdateDriverLogic logic;
    (void)logic.handle(In::of(IK::noUpdateFound));
    // `noUpdateFound` already gave the outcome, so this end adds nothing. It also clears the mark.
    EXPECT_TRUE(logic.handle(In::of(IK::cycleFinished)).events.empty());
    // With the mark cleared and no outcome since, the cycle ended without a result, and that
    // counts as a failure.
    EXPECT_EQ(logic.handle(In::of(IK::cycleFinished)).events, (std::vector<E> {E::failedWith(UpdateFailure::failed)}));
    // The failure reported at a cycle end does not set the mark itself, so another bare end
    // reports again instead of being swallowed.
    EXPECT_EQ(logic.handle(In::of(IK::cycleFinished)).events, (std::vector<E> {E::failedWith(UpdateFailure::failed)}));
}

} // namespace
} // namespace tavro
