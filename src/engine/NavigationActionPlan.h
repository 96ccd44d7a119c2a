// The plan for a navigation the engine proposes to a page session, made from
// facts the session reads without changing anything. Some of what the
// session knows is used up when read (the restore mark, a seeded standing,
// the move in flight), so the plan comes in two steps: the route, which may
// end the decision early, and, once the move is judged, the outcome.
#pragma once

#include "engine/InsecureNavigationStep.h"
#include "engine/MoveVerdict.h"
#include "engine/PersonsLoadGate.h"

#include <optional>

namespace tavro {

struct NavigationActionFacts {
    // The first verdict lets the address into this browser.
    bool allowed = true;
    bool targetIsMainFrame = true;
    bool opensNewWindow = false;
    InsecureNavigationStep::Type step = InsecureNavigationStep::Type::allow;
    // A fragment move on the page on screen.
    bool isFragmentMove = false;
    // The session refused a named load and has not yet seen it asked again.
    bool hasRefusedNamedLoad = false;
    // The page's main frame, not the person's click, asks again for the
    // refused named load.
    bool asksAgainForRefusedNamedLoad = false;
    // An unscripted Ctrl-click with a host to open the new tab.
    bool asksForNewTab = false;
    bool isPersonsLoad = false;
    // The person's load, issued by this browser, would send a form.
    bool personsLoadSendsAForm = false;
    // What the person's load lets through; none for the person's load itself
    // and for new windows.
    PersonsLoadGate gate = PersonsLoadGate::none;

    bool operator==(const NavigationActionFacts&) const = default;
};

struct NavigationActionPlan {
    enum class Route {
        // Answered by the first verdict alone (subframes).
        answerByDecision,
        // A new window the engine then asks for through its window request.
        useForNewWindow,
        // Nothing happens: a warning stands in place of the page.
        ignore,
        // The refused named load is dropped again.
        dropRefusedNamedLoad,
        openInNewTab,
        // The person's load would send a form a second time: dropped.
        dropPersonsForm,
        // The page tries to move away from the person's load.
        refusePageMove,
        // Judge the move, then follow `planJudgedNavigation`.
        judge,
    };
    Route route = Route::judge;
    bool isSameDocument = false;
    // The refused named load is forgotten whether or not this asks for it.
    bool forgetsRefusedNamedLoad = false;
    // A page load to a new document: its move is judged and it may be the
    // named load.
    bool judgesMove = false;
    // A page load (not a new window): it may follow a real click.
    bool isPageLoad = false;

    bool operator==(const NavigationActionPlan&) const = default;
};

NavigationActionPlan planNavigationAction(const NavigationActionFacts&);

struct JudgedNavigationFacts {
    bool allowed = true;
    InsecureNavigationStep::Type step = InsecureNavigationStep::Type::allow;
    // None when the move was not judged.
    std::optional<MoveVerdict> verdict;
};

enum class JudgedNavigationOutcome {
    holdOrBlock, // the page's move waits for the person or is turned away
    takeInsecureStep, // HTTPS first tries the upgrade or warns
    answerByDecision, // another application
    use,
};

JudgedNavigationOutcome planJudgedNavigation(const JudgedNavigationFacts&);

} // namespace tavro
