/*
 * Decides what becomes of a proposed navigation, in two functions that keep no state. The first
 * picks a route from the facts; only its judge route leads on to the second, which turns the
 * move's verdict and the remaining facts into an outcome.
 */
#include "engine/NavigationActionPlan.h"

namespace tavro {

NavigationActionPlan planNavigationAction(const NavigationActionFacts& facts)
{
    using Route = NavigationActionPlan::Route;
    using Step = InsecureNavigationStep::Type;
    NavigationActionPlan plan;
    if (!facts.targetIsMainFrame) {
        plan.route = Route::answerByDecision;
        return plan;
    }
    // A new window that is not allowed passes on with isPageLoad false, so its move is not judged.
    if (facts.opensNewWindow && facts.allowed) {
        plan.route = facts.step == Step::ignore ? Route::ignore : Route::useForNewWindow;
        return plan;
    }
    // A new window another application takes is not a page load.
    plan.isPageLoad = !facts.opensNewWindow;
    plan.isSameDocument = plan.isPageLoad && facts.step == Step::allow && facts.isFragmentMove;
    plan.judgesMove = plan.isPageLoad && !plan.isSameDocument;
    plan.forgetsRefusedNamedLoad = plan.judgesMove && facts.hasRefusedNamedLoad;

    // The first match wins: a refused named load asked for again is dropped even if it also asks
    // for a new tab.
    if (plan.forgetsRefusedNamedLoad && facts.asksAgainForRefusedNamedLoad)
        plan.route = Route::dropRefusedNamedLoad;
    else if (facts.step != Step::ignore && facts.allowed && facts.asksForNewTab)
        plan.route = Route::openInNewTab;
    else if (facts.isPersonsLoad && facts.personsLoadSendsAForm)
        plan.route = Route::dropPersonsForm;
    else if (!facts.isPersonsLoad && (facts.gate == PersonsLoadGate::awaitRestore || facts.gate == PersonsLoadGate::refuse))
        plan.route = Route::refusePageMove;
    else
        plan.route = Route::judge;
    return plan;
}

JudgedNavigationOutcome planJudgedNavigation(const JudgedNavigationFacts& facts)
{
    // The verdict comes first, so a held move is not upgraded to HTTPS while it waits. An absent
    // verdict equals neither value and passes.
    if (facts.verdict == MoveVerdict::blocked || facts.verdict == MoveVerdict::held)
        return JudgedNavigationOutcome::holdOrBlock;
    if (facts.step != InsecureNavigationStep::Type::allow)
        return JudgedNavigationOutcome::takeInsecureStep;
    if (!facts.allowed)
        return JudgedNavigationOutcome::answerByDecision;
    return JudgedNavigationOutcome::use;
}

} // namespace tavro
