// Our own identity for the main-frame navigations of one web view, and the
// steps the web view reports for each. The engine's load calls return nothing
// and its load events carry no id, so the web view tells this tracker what it
// issued and what the engine reported, and the tracker decides which
// navigation every event belongs to. It draws nothing and calls no engine
// function except the stop it is given, so tests drive it with plain calls.
//
// What the engine does, and how it reaches the delegate (WebKitGTK 2.50):
// - A load issued through the web view asks for a navigation decision first,
//   then reports STARTED. Its identity is minted at the issue; the first
//   decision that matches it is its own, and STARTED binds to it once that
//   decision was answered with "use" (or when no decision was seen at all).
// - A STARTED with no issued navigation waiting is a navigation the page or
//   the engine began: a navigation of origin `engine` is minted for it.
// - Every failure (`load-failed`, before or after the commit) is followed by a
//   FINISHED of the same navigation. That FINISHED is never reported: a
//   navigation that failed reports no finish.
// - An issued load whose decision is answered "ignore" (or "download") gets no
//   event at all from the engine. The navigation ended before it started, so
//   the tracker reports a provisional failure with the engine's code 102
//   ("frame load interrupted by a policy change"): the engine's own words for
//   a load its policy stopped, and the code it reports itself when a response
//   is refused or becomes a download. Both are ignorable load errors.
// - Stopping reaches the engine's navigation as a cancellation error (−999).
//   An issued load that has not started yet (its decision still pending) gets
//   nothing from the engine when stopped or replaced by another load; the
//   tracker reports −999 for it.
// - The reports the tracker makes up for the engine run after the current work
//   (through `post`), never inside the call that caused them, so a delegate
//   that answers a decision or stops a load is not re-entered.
// - An issued load that the engine handles within the document (a fragment of
//   the page shown) asks for its decision and then ends without any load
//   event; as the engine family does, nothing is reported, but its time-out is
//   dropped.
// - A load to a port the engine refuses (the fetch standard's bad ports)
//   reports no failure: the engine commits "about:blank" in its place. The
//   tracker reports that commit as the provisional failure it is (103).
// - Request time-outs are ours: when an issued navigation has not committed
//   within its request's time-out, the engine is stopped and the navigation
//   fails provisionally with −1001; the engine's cancellation of it is then
//   not reported again.
#pragma once

#include "engine/LoadError.h"
#include "engine/Navigation.h"
#include "engine/NavigationAction.h"
#include "engine/PolicyDecision.h"
#include "platform/Scheduler.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

class NavigationTracker {
public:
    enum class Issue { load, reload, backForward };

    struct Step {
        enum class Kind { started, redirected, committed, finished, failedProvisional, failed };
        Kind kind;
        NavigationRef navigation;
        std::optional<LoadError> error; // for the two failures
    };

    struct Collaborators {
        std::function<void(const Step&)> report;
        // Runs an action after the current work, never inside the call; its
        // owner drops the actions still queued when the tracker goes.
        std::function<void(Action)> post;
        ScheduleFunction schedule;
        // Stops the engine's loading (for a time-out).
        std::function<void()> stopEngine;
    };

    explicit NavigationTracker(Collaborators);
    ~NavigationTracker();
    NavigationTracker(const NavigationTracker&) = delete;
    NavigationTracker& operator=(const NavigationTracker&) = delete;

    // A load handed to the engine. `expectedURI` is the address its decision
    // will name (none when unknown); a zero time-out runs no timer.
    NavigationRef issue(Issue, std::optional<Url> requested, std::optional<std::string> expectedURI, Duration timeout);

    // A navigation-action decision the engine asks for: the issued navigation
    // it belongs to, or none (a page's own navigation, a frame's, a redirect).
    NavigationRef claimDecision(NavigationAction::Type, std::string_view uri, bool isRedirect);
    void decisionAnswered(const NavigationRef&, PolicyDecision::Answer);

    // The engine's main-frame load events; `uri` is the web view's address.
    void engineStarted(std::string_view uri);
    void engineRedirected(std::string_view uri);
    void engineCommitted(std::string_view uri);
    void engineFinished();
    void engineFailed(LoadError);
    // The web view stopped loading (its loading flag went false).
    void engineStoppedLoading();
    // The web content process ended: nothing in flight will report again.
    void engineProcessEnded();

    // The web view is about to stop the engine on the caller's request.
    void stopRequested();

    // The navigation the engine has started and not yet ended, if any.
    NavigationRef navigationInFlight() const;

private:
    enum class Decision { unseen, asked, allowed };
    struct Flight {
        NavigationRef navigation;
        Issue issue = Issue::load;
        std::optional<std::string> expectedURI;
        Decision decision = Decision::unseen;
        CancelFunction timer;
        std::string target; // the address the engine named when it started or was redirected
        bool committed = false;
    };

    NavigationRef mint(Navigation::Origin, std::optional<Url> requested);
    void armTimer(Flight&, Duration);
    static void cancelTimer(Flight&);
    void timedOut(const NavigationRef&);
    void report(Step::Kind, const NavigationRef&, std::optional<LoadError> = std::nullopt);
    void reportLater(Step::Kind, const NavigationRef&, LoadError);
    static bool isRefusedPortStandIn(const Flight&, std::string_view committedURI);

    Collaborators collaborators_;
    std::optional<Flight> pending_; // issued, not started
    std::optional<Flight> current_; // started, not ended
    // A navigation we ended ourselves (time-out): the engine's own failure
    // report for it is not passed on.
    NavigationRef endedByUs_;
    // The navigation whose failure was reported: the FINISHED that follows is not.
    NavigationRef finishToSwallow_;
};

// Whether the engine refuses to load from this port (the fetch standard's
// list of bad ports); such a load never reaches the network.
bool isRestrictedPort(int port);

} // namespace tavro
