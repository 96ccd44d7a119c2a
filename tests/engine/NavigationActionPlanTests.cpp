/*
 * Checks two pure decisions about a navigation the engine asks about. planNavigationAction takes
 * the facts of the request and picks a route, along with flags for what else the caller must do.
 * For a move that was judged, planJudgedNavigation then picks between using it, holding or
 * blocking it, taking the insecure-address step, or answering by the first decision. Both are
 * about precedence, so many rows set several facts at once to show which one wins.
 */
#include "engine/NavigationActionPlan.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavro {
namespace {

using Route = NavigationActionPlan::Route;
using Step = InsecureNavigationStep::Type;

// The page's own main-frame load to a new document, allowed and secure.
NavigationActionFacts pageLoad() { return {}; }

// Starts from the plain page load and changes only what a row is about, so each row lists just its
// differences from a load that is simply judged.
NavigationActionFacts with(std::function<void(NavigationActionFacts&)> change)
{
    auto facts = pageLoad();
    change(facts);
    return facts;
}

TEST(NavigationActionPlanTest, TheRouteFollowsTheFactsInOrder)
{
    struct Case {
        const char* name;
        NavigationActionFacts facts;
        Route route;
        bool isSameDocument;
        bool forgetsRefusedNamedLoad;
        bool judgesMove;
        bool isPageLoad;
    };
    // Rows with several facts fix the order of the checks. A subframe is answered by the decision
    // even though its gate says refuse. A refused named load asked for again is dropped although a
    // new tab was also asked for. A Ctrl-click opens its tab although the person's load sends a
    // form. The form alone drops nothing unless the load is the person's: with the gate at refuse
    // and isPersonsLoad unset, the route is refusePageMove.
    const Case cases[] = {
        { "a page load is judged", pageLoad(), Route::judge, false, false, true, true },
        { "a subframe is answered by the first verdict alone",
            with([](auto& f) { f.targetIsMainFrame = false; f.isPersonsLoad = true; f.gate = PersonsLoadGate::refuse; }),
            Route::answerByDecision, false, false, false, false },
        { "an allowed new window goes to the window request",
            with([](auto& f) { f.opensNewWindow = true; f.step = Step::tryHTTPS; }), Route::useForNewWindow, false, false, false, false },
        { "an allowed new window while a warning stands is ignored",
            with([](auto& f) { f.opensNewWindow = true; f.step = Step::ignore; }), Route::ignore, false, false, false, false },
        { "a new window for another application is judged, but not as a page load",
            with([](auto& f) { f.opensNewWindow = true; f.allowed = false; f.hasRefusedNamedLoad = true; f.asksAgainForRefusedNamedLoad = true; }),
            Route::judge, false, false, false, false },
        { "a fragment move stays in the document",
            with([](auto& f) { f.isFragmentMove = true; f.hasRefusedNamedLoad = true; f.asksAgainForRefusedNamedLoad = true; }),
            Route::judge, true, false, false, true },
        { "a fragment move to a plain-HTTP address is a new document",
            with([](auto& f) { f.isFragmentMove = true; f.step = Step::warn; }), Route::judge, false, false, true, true },
        { "the refused named load asked again is dropped",
            with([](auto& f) { f.hasRefusedNamedLoad = true; f.asksAgainForRefusedNamedLoad = true; f.asksForNewTab = true; }),
            Route::dropRefusedNamedLoad, false, true, true, true },
        { "another load forgets the refused named load and goes on",
            with([](auto& f) { f.hasRefusedNamedLoad = true; }), Route::judge, false, true, true, true },
        { "a Ctrl-click opens a new tab",
            with([](auto& f) { f.asksForNewTab = true; f.isPersonsLoad = true; f.personsLoadSendsAForm = true; }),
            Route::openInNewTab, false, false, true, true },
        { "a Ctrl-click while a warning stands does not",
            with([](auto& f) { f.asksForNewTab = true; f.step = Step::ignore; }), Route::judge, false, false, true, true },
        { "a Ctrl-click to another application does not",
            with([](auto& f) { f.asksForNewTab = true; f.allowed = false; }), Route::judge, false, false, true, true },
        { "the person's load sending a form again is dropped",
            with([](auto& f) { f.isPersonsLoad = true; f.personsLoadSendsAForm = true; }), Route::dropPersonsForm, false, false, true, true },
        { "the person's load goes on",
            with([](auto& f) { f.isPersonsLoad = true; }), Route::judge, false, false, true, true },
        { "the page's move against the person's load is refused",
            with([](auto& f) { f.gate = PersonsLoadGate::refuse; f.personsLoadSendsAForm = true; }), Route::refusePageMove, false, false, true, true },
        { "the page's move before a fresh web view restores is refused",
            with([](auto& f) { f.gate = PersonsLoadGate::awaitRestore; }), Route::refusePageMove, false, false, true, true },
        { "a move let through goes on",
            with([](auto& f) { f.gate = PersonsLoadGate::letThrough; }), Route::judge, false, false, true, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The flags are checked apart from the route because rows with the same route differ in
        // them. A fragment move and a plain page load are both judged, but the fragment move has
        // isSameDocument set and judgesMove unset. With the step at warn, the fragment move loses
        // that exception and is treated as a new document. The refused named load is forgotten
        // whether or not it is asked for again, but not by a fragment move or a new window.
        auto plan = planNavigationAction(row.facts);
        EXPECT_EQ(plan.route, row.route);
        EXPECT_EQ(plan.isSameDocument, row.isSameDocument);
        EXPECT_EQ(plan.forgetsRefusedNamedLoad, row.forgetsRefusedNamedLoad);
        EXPECT_EQ(plan.judgesMove, row.judgesMove);
        EXPECT_EQ(plan.isPageLoad, row.isPageLoad);
    }
}

TEST(NavigationActionPlanTest, AJudgedMoveIsHeldThenUpgradedThenSentElsewhere)
{
    using Outcome = JudgedNavigationOutcome;
    struct Case {
        const char* name;
        JudgedNavigationFacts facts;
        Outcome outcome;
    };
    // The facts are, in order, whether the move is allowed, the insecure-address step and the
    // verdict. The verdict comes before the step: blocked with tryHTTPS gives holdOrBlock, while
    // persons with tryHTTPS gives takeInsecureStep. A move without a verdict is not held; with the
    // step at allow it is used. The step need not be an upgrade, since warn and ignore also lead
    // to takeInsecureStep. A move that is not allowed, with nothing to hold it and no step to
    // take, is answered by the decision.
    const Case cases[] = {
        { "an allowed move is used", { true, Step::allow, MoveVerdict::pages }, Outcome::use },
        { "an unjudged move is used", { true, Step::allow, std::nullopt }, Outcome::use },
        { "the person's move is used", { true, Step::allow, MoveVerdict::persons }, Outcome::use },
        { "a blocked move is turned away before HTTPS first", { true, Step::tryHTTPS, MoveVerdict::blocked }, Outcome::holdOrBlock },
        { "a held move is held", { true, Step::allow, MoveVerdict::held }, Outcome::holdOrBlock },
        { "a plain-HTTP address is tried over HTTPS", { true, Step::tryHTTPS, MoveVerdict::persons }, Outcome::takeInsecureStep },
        { "or warned about", { true, Step::warn, std::nullopt }, Outcome::takeInsecureStep },
        { "a navigation while a warning stands is ignored by HTTPS first", { true, Step::ignore, std::nullopt },
            Outcome::takeInsecureStep },
        { "another application's address goes there", { false, Step::allow, std::nullopt }, Outcome::answerByDecision },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(planJudgedNavigation(row.facts), row.outcome);
    }
}

} // namespace
} // namespace tavro
