// The load the person asked for (an address, a history step, a reload, a held
// move followed), with its guard and start watch: the page session keeps one
// and notes every step of it here. Each operation changes only this record
// and tells the session what follows (issue again, carry into a fresh web
// view, arm timers, list a refusal), which the session carries out.
#pragma once

#include "engine/BackForwardItem.h"
#include "engine/DownloadAsker.h"
#include "engine/LoadError.h"
#include "engine/Navigation.h"
#include "engine/NavigationFacts.h"
#include "engine/PageActivity.h"
#include "engine/PersonsLoadEnd.h"
#include "engine/PersonsLoadGate.h"
#include "engine/PersonsLoadGuard.h"
#include "engine/PersonsLoadStage.h"
#include "engine/StartWatch.h"
#include "engine/URLRequest.h"
#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct PersonsLoad {
    PersonsLoadGuard watch;
    NavigationRef navigation; // once issued
    std::optional<URLRequest> request; // of an address load
    std::optional<DownloadAsker> asker;
    std::optional<Url> destination;
    std::optional<BackForwardItem> item; // of a back or forward load
    // Raised with every new load; tasks carry it and do nothing once it moved.
    int mark = 0;
    int inputsAtStart = 0; // the session's inputsReceived when the load began
    PersonsLoadStage stage = PersonsLoadStage::notIssued;
    bool wasHandedToWebKit = false;
    // The load's navigation after one the person's input let through overtook it.
    NavigationRef overtaken;
    // The token of the current start watch or hold timer; 0 when none.
    int startBoundToken = 0;
    StartWatch startWatch;
    bool issuedByTavro = false; // the browser issued it again itself
    bool hasNotedARefusal = false; // a page move refused meanwhile was listed
    std::optional<Url> redirectedTo;
    bool aWarningWasShown = false; // the engine's fraud warning came up meanwhile

    // A new load of the person, following `previousMark`: the guard watches
    // `kind`, a form is known from the request.
    static PersonsLoad begin(PersonsLoadGuard::Kind, std::optional<URLRequest>, int previousMark, int inputsReceived);

    bool isWatching() const { return watch.waitingFor.has_value(); }
    // The page could be standing in the load's way.
    bool isGuarding() const { return watch.formWasStopped || (watch.waitingFor && wasHandedToWebKit); }
    bool isStartBound(int token) const { return token == startBoundToken; }

    // The load ended for `reason`. False when nothing was watched; otherwise
    // the session then refreshes its loading state (when no longer watching)
    // and, unless the load arrived, applies its fresh-web-view step.
    bool end(PersonsLoadEnd reason);

    enum class IssueOutcome {
        ignored, // nothing is watched
        endTurnedAway, // no navigation came back: end the load (turnedAway, watch)
        armStartWatch,
    };
    // The engine was given the load and answered with this navigation.
    IssueOutcome noteIssued(const NavigationRef&);
    // The same for the navigation of an HTTPS attempt that carries the load on;
    // a missing navigation ends the load even before the watch is checked.
    IssueOutcome handTo(const NavigationRef&);
    // The policy let the load through (not a same-page move, which simply
    // arrives); the session arms the start watch next.
    void letGo(bool sendsAForm);
    void noteStarted(const NavigationRef&);
    void noteRedirected(const NavigationRef&, const Url&);
    // The page stopped the load after the policy let it go. The guard's
    // action, or none when this was not the load in flight.
    std::optional<PersonsLoadGuard::Action> noteDropped();
    // A provisional failure; none when it was not this load's navigation.
    // When the answer is present and the load is no longer watched, the
    // session refreshes its loading state and reveals a fresh web view.
    std::optional<PersonsLoadGuard::Action> failed(const NavigationRef&, const LoadError&);
    // A history step reached its item.
    bool hasArrivedAtItem(const std::optional<BackForwardItem>& currentItem) const;
    // The kind to issue in a fresh web view and whether that web view keeps
    // the old history: the second fresh web view loads a history step's
    // destination by address, without the history that kept failing.
    std::pair<PersonsLoadGuard::Kind, bool> kindForFreshWebView(PersonsLoadGuard::Kind);

    // Holding a history step until a fresh web view has restored its history.
    // Gives the token of the release timer (`holdDelay`).
    int hold(int& startBoundsArmed);
    struct Release {
        bool endTurnedAway = false; // nothing to load
        std::optional<PersonsLoadGuard::Kind> issueAgain;
    };
    std::optional<Release> releaseHeld(int token);
    static constexpr Duration holdDelay = std::chrono::seconds(2);

    // The start watch. Each answer says what the session does next, with the
    // watch's current token; a `ranOut` step has already ended the load with
    // `didNotStart` and carries the guard's action.
    struct WatchStep {
        StartWatch::Step step;
        int token = 0;
        PersonsLoadGuard::Action guardAction;
    };
    // `couldBeHeld`: the web view has committed a page or was made for an
    // opener (a web view that never showed a page has none to hold the load).
    WatchStep armStartWatch(bool warningIsUp, bool couldBeHeld, int& startBoundsArmed);
    WatchStep startWatchAnswered(StartWatch::Ask, int token);
    WatchStep startWatchClockRan(int token);
    WatchStep startWatchAskTimedOut(StartWatch::Ask, int token);
    void stopStartWatch();

    // Among the page's navigations: whether this one is the person's load
    // (or continues it). `fromPageFrame`: the source is this page's main
    // frame; `issuedAddress`: the address of the session's issued load.
    bool isNavigation(const NavigationFacts&, bool fromPageFrame, const std::optional<Url>& issuedAddress,
        const PageActivity&) const;
    // What a page's own main-frame navigation may do meanwhile.
    PersonsLoadGate gate(const NavigationFacts&, bool awaitingRestore, int inputsReceived, const PageActivity&,
        Duration now) const;
    struct Refusal {
        bool listAsBlocked = false; // the first refusal of this load
        std::optional<PersonsLoadGuard::Action> dropAction; // the page dropped the let-go load
        std::optional<PersonsLoadGuard::Kind> issueAgain; // a held load waits no longer
    };
    // The policy cancelled a page move whose gate was `refuse` or
    // `awaitRestore`. The session stops awaiting the restore itself.
    Refusal refusePageMove(bool awaitRestore);
    // Whether a sign-in challenge (not a proxy's) is for this load's host.
    // `webViewURL`: the web view's address, read while the load has started.
    bool isChallengeFor(const std::string& challengeHost, bool isProxy, const std::optional<Url>& webViewURL) const;

private:
    WatchStep stepStartWatch(std::optional<StartWatch::State>, int token);
    bool watchCallbackApplies(int token) const;
};

// The host, lower-cased, is that of either address.
bool hostMatchesEither(const std::string& host, const std::optional<Url>&, const std::optional<Url>&);

} // namespace tavro
