/*
 * Moves one load through its stages: handed over, let go, started, or held back, and finally
 * ended. Steps that react to the engine first check that the load is still watched, and the
 * engine's start, redirect and failure notes must also carry the current navigation. Endings go
 * through the guard, whose action tells the caller whether to try again. The start watch and the
 * hold share a single token, so arming either one makes callbacks from the earlier one stale.
 */
#include "engine/PersonsLoad.h"

#include "engine/ComparableAddress.h"
#include "engine/LoadFailureMessages.h"
#include "platform/Text.h"

namespace tavro {

namespace {

// Input exactly five seconds old still counts, because the gate refuses only what is older.
constexpr Duration freshInput = std::chrono::seconds(5);

// Two missing navigations do not match, so once the record's navigation is reset, no engine
// callback can be taken for this load's.
bool isSameNavigation(const NavigationRef& a, const NavigationRef& b)
{
    return a && b && a == b;
}

std::optional<std::string> lowercasedHostOf(const std::optional<Url>& url)
{
    return url ? url->lowercasedHost() : std::nullopt;
}

} // namespace

PersonsLoad PersonsLoad::begin(PersonsLoadGuard::Kind kind, std::optional<URLRequest> request, int previousMark,
    int inputsReceived)
{
    PersonsLoad load;
    load.watch.waitingFor = std::move(kind);
    load.watch.sendsAForm = request && requestSendsAForm(*request);
    load.request = std::move(request);
    load.mark = previousMark + 1;
    load.inputsAtStart = inputsReceived;
    return load;
}

bool PersonsLoad::end(PersonsLoadEnd reason)
{
    if (!isWatching())
        return false;
    // The guard may keep watching after this, when a dropped or unstarted load can be tried again,
    // so a true result does not mean that the watch is over.
    watch.loadEnded(reason);
    navigation.reset();
    stage = PersonsLoadStage::notIssued;
    return true;
}

PersonsLoad::IssueOutcome PersonsLoad::noteIssued(const NavigationRef& issued)
{
    if (!isWatching())
        return IssueOutcome::ignored;
    if (!issued)
        return IssueOutcome::endTurnedAway;
    navigation = issued;
    stage = PersonsLoadStage::issued;
    // A redirect of an earlier attempt must not decide which host a sign-in challenge of this
    // navigation belongs to.
    redirectedTo.reset();
    wasHandedToWebKit = true;
    return IssueOutcome::armStartWatch;
}

PersonsLoad::IssueOutcome PersonsLoad::handTo(const NavigationRef& attempt)
{
    if (!attempt)
        return IssueOutcome::endTurnedAway;
    return noteIssued(attempt);
}

void PersonsLoad::letGo(bool sendsAForm)
{
    if (sendsAForm)
        watch.noteSendsAForm();
    // A load that has started stays started. Falling back to `letGo` would let the start watch be
    // armed again and make a refused page move count as a drop.
    if (stage != PersonsLoadStage::started)
        stage = PersonsLoadStage::letGo;
}

void PersonsLoad::noteStarted(const NavigationRef& started)
{
    if (!isWatching() || !isSameNavigation(started, navigation))
        return;
    stage = PersonsLoadStage::started;
    stopStartWatch();
}

void PersonsLoad::noteRedirected(const NavigationRef& redirected, const Url& address)
{
    if (!isWatching() || !isSameNavigation(redirected, navigation))
        return;
    // A redirect proves that the load started, even if no start was noted before it.
    stage = PersonsLoadStage::started;
    stopStartWatch();
    redirectedTo = address;
}

std::optional<PersonsLoadGuard::Action> PersonsLoad::noteDropped()
{
    // With nothing in flight, a drop must not use up one of the guard's retries.
    if (!isWatching() || stage == PersonsLoadStage::notIssued || stage == PersonsLoadStage::held)
        return std::nullopt;
    navigation.reset();
    stage = PersonsLoadStage::notIssued;
    return watch.loadEnded(PersonsLoadEnd::dropped);
}

std::optional<PersonsLoadGuard::Action> PersonsLoad::failed(const NavigationRef& failing, const LoadError& error)
{
    if (!isWatching() || !isSameNavigation(failing, navigation))
        return std::nullopt;
    // With the navigation cleared, a second failure report for it no longer matches, so one
    // failure is counted once.
    navigation.reset();
    stage = PersonsLoadStage::notIssued;
    PersonsLoadEnd reason = PersonsLoadEnd::failed;
    if (isIgnorableLoadError(error)) {
        // The engine interrupts the load when its fraud warning takes over the
        // page; that is the warning's doing, not the page's.
        bool interruptedByWarning = aWarningWasShown
            && error.is(LoadError::Domain::webKit, LoadError::frameLoadInterruptedByPolicyChange);
        // `stopped` ends the watch without a retry, while `dropped` may issue the load again,
        // straight into the same warning.
        reason = interruptedByWarning ? PersonsLoadEnd::stopped : PersonsLoadEnd::dropped;
    }
    return watch.loadEnded(reason);
}

bool PersonsLoad::hasArrivedAtItem(const std::optional<BackForwardItem>& currentItem) const
{
    // The watch is checked first because the last condition reads `waitingFor`, which is empty
    // when nothing is watched.
    return isWatching() && stage == PersonsLoadStage::issued && item && currentItem && *item == *currentItem
        && watch.waitingFor->isHistoryStep();
}

std::pair<PersonsLoadGuard::Kind, bool> PersonsLoad::kindForFreshWebView(PersonsLoadGuard::Kind kind)
{
    using Type = PersonsLoadGuard::Kind::Type;
    bool keepsHistory = true;
    bool byItsPlaceInHistory = kind.type == Type::reload || kind.type == Type::back || kind.type == Type::forward;
    // The guard has already raised its count when this runs. For a back step dropped each time,
    // the second drop makes the count 1 and the step is kept; the third makes it 2 and the
    // destination takes its place. Without a destination the step stays as it is.
    if (watch.freshWebViewsSoFar >= 2 && destination && byItsPlaceInHistory) {
        kind = PersonsLoadGuard::Kind::historyItem(*destination);
        watch.retarget(kind);
        keepsHistory = false;
    }
    return { kind, keepsHistory };
}

int PersonsLoad::hold(int& startBoundsArmed)
{
    navigation.reset();
    stage = PersonsLoadStage::held;
    // The caller's counter also numbers the start watches, so a hold and a watch never get the
    // same token. Counting up before use keeps 0 free to mean none: from 0, the first token is 1.
    startBoundToken = ++startBoundsArmed;
    return startBoundToken;
}

std::optional<PersonsLoad::Release> PersonsLoad::releaseHeld(int token)
{
    if (!isStartBound(token) || !isWatching() || stage != PersonsLoadStage::held)
        return std::nullopt;
    startBoundToken = 0;
    stage = PersonsLoadStage::notIssued;
    if (!destination)
        return Release { .endTurnedAway = true };
    // Going by the destination's address frees the load from the history that was not restored in
    // time.
    auto kind = PersonsLoadGuard::Kind::historyItem(*destination);
    watch.retarget(kind);
    return Release { .issueAgain = kind };
}

void PersonsLoad::stopStartWatch()
{
    startBoundToken = 0;
    startWatch.state = StartWatch::State::idle();
}

PersonsLoad::WatchStep PersonsLoad::armStartWatch(bool warningIsUp, bool couldBeHeld, int& startBoundsArmed)
{
    // A load that has started needs no start watch, and one that is held or not issued has nothing
    // to wait for. In those cases any running watch is stopped as well.
    bool handedOver = stage == PersonsLoadStage::issued || stage == PersonsLoadStage::letGo;
    if (warningIsUp || !isWatching() || !handedOver || !couldBeHeld) {
        stopStartWatch();
        return {};
    }
    // Arming again while a watch runs starts over from the first ask, and answers to the old one
    // no longer apply.
    startBoundToken = ++startBoundsArmed;
    startWatch.state = StartWatch::State::asked(StartWatch::Ask::first);
    return stepStartWatch(startWatch.state, startBoundToken);
}

PersonsLoad::WatchStep PersonsLoad::stepStartWatch(std::optional<StartWatch::State> state, int token)
{
    using Type = StartWatch::State::Type;
    // An empty state means the watch ran out, unlike `idle`, which asks for nothing and leaves the
    // load alone.
    if (!state) {
        // Ran out: the load was handed over and never started.
        stopStartWatch();
        navigation.reset();
        stage = PersonsLoadStage::notIssued;
        return { { StartWatch::Step::Type::ranOut }, token, watch.loadEnded(PersonsLoadEnd::didNotStart) };
    }
    switch (state->type) {
    case Type::idle:
        break;
    case Type::clockRuns:
        return { { StartWatch::Step::Type::runClock }, token, {} };
    case Type::asked:
        return { { StartWatch::Step::Type::ask, state->ask }, token, {} };
    }
    return { {}, token, {} };
}

bool PersonsLoad::watchCallbackApplies(int token) const
{
    // Zero has to be ruled out by itself, since it would equal the stored token whenever no watch
    // runs.
    return token != 0 && isStartBound(token) && isWatching()
        && (stage == PersonsLoadStage::issued || stage == PersonsLoadStage::letGo);
}

PersonsLoad::WatchStep PersonsLoad::startWatchAnswered(StartWatch::Ask ask, int token)
{
    using State = StartWatch::State;
    if (!watchCallbackApplies(token))
        return {};
    // The full course is first ask, answer, clock, second ask, answer. If the load still has not
    // started by the second answer, it has run out.
    if (startWatch.state == State::asked(StartWatch::Ask::first) && ask == StartWatch::Ask::first) {
        startWatch.state = State::clockRuns();
        return stepStartWatch(startWatch.state, token);
    }
    if (startWatch.state == State::asked(StartWatch::Ask::again) && ask == StartWatch::Ask::again) {
        startWatch.state = State::idle();
        return stepStartWatch(std::nullopt, token);
    }
    // An answer that does not fit the current state gives an empty step and leaves the stored
    // state unchanged.
    return stepStartWatch(State::idle(), token);
}

PersonsLoad::WatchStep PersonsLoad::startWatchClockRan(int token)
{
    if (!watchCallbackApplies(token) || startWatch.state != StartWatch::State::clockRuns())
        return {};
    startWatch.state = StartWatch::State::asked(StartWatch::Ask::again);
    return stepStartWatch(startWatch.state, token);
}

PersonsLoad::WatchStep PersonsLoad::startWatchAskTimedOut(StartWatch::Ask ask, int token)
{
    // Silence on either ask ends the load at once; after an unanswered first ask the clock is
    // never run.
    if (!watchCallbackApplies(token) || startWatch.state != StartWatch::State::asked(ask))
        return {};
    startWatch.state = StartWatch::State::idle();
    return stepStartWatch(std::nullopt, token);
}

bool PersonsLoad::isNavigation(const NavigationFacts& facts, bool fromPageFrame,
    const std::optional<Url>& issuedAddress, const PageActivity& activity) const
{
    if (!isWatching() || stage == PersonsLoadStage::held)
        return false;
    if (!fromPageFrame)
        return false;
    std::optional<Url> target = request ? std::optional<Url>(request->url) : destination;
    // Until the load has been handed over, a page move to the same address does not count as the
    // load by its target alone.
    if (wasHandedToWebKit && target && isSameComparableAddress(*target, facts.url))
        return true;
    if (issuedAddress && isSameComparableAddress(*issuedAddress, facts.url))
        return true;
    // Without an identity for the engine's navigations, a scripted step of
    // the page's main frame while a move is in flight is taken as a
    // continuation of the load (a client redirect of it, say).
    if (!activity.inFlight)
        return false;
    // An unscripted link or form is the person's new choice, so it is not taken as part of this
    // load.
    bool personsClick = isLinkOrForm(facts.kind) && !facts.scripted;
    return !personsClick;
}

PersonsLoadGate PersonsLoad::gate(const NavigationFacts& facts, bool awaitingRestore, int inputsReceived,
    const PageActivity& activity, Duration now) const
{
    if (!isGuarding())
        return PersonsLoadGate::none;
    // A real click passes even while history is being restored; scripted links and other kinds of
    // move have to wait.
    if (isLinkOrForm(facts.kind)) {
        if (awaitingRestore && facts.scripted)
            return PersonsLoadGate::awaitRestore;
        if (!facts.scripted)
            return PersonsLoadGate::letThrough;
    } else if (awaitingRestore) {
        return PersonsLoadGate::awaitRestore;
    }
    // Input must have come after the load began. If it began at 7 inputs and the count is still 7,
    // the move is refused; at 8 it goes on to the age check, unless that input was already spent.
    if (inputsAtStart >= inputsReceived || !activity.lastInput || activity.inputSpent)
        return PersonsLoadGate::refuse;
    if (now - activity.lastInput->at > freshInput)
        return PersonsLoadGate::refuse;
    return PersonsLoadGate::letThrough;
}

PersonsLoad::Refusal PersonsLoad::refusePageMove(bool awaitRestore)
{
    Refusal refusal;
    if (!awaitRestore) {
        // Later refusals of the same load are not listed, so a page that keeps trying adds one
        // entry.
        if (!hasNotedARefusal) {
            hasNotedARefusal = true;
            refusal.listAsBlocked = true;
        }
        if (stage == PersonsLoadStage::letGo)
            refusal.dropAction = noteDropped();
        return refusal;
    }
    if (isWatching() && stage == PersonsLoadStage::held) {
        stage = PersonsLoadStage::notIssued;
        startBoundToken = 0;
        // The original kind is issued here, not the destination address that the release timer
        // would use. Clearing the token above keeps that timer from issuing the load a second
        // time.
        refusal.issueAgain = watch.waitingFor;
    }
    return refusal;
}

bool PersonsLoad::isChallengeFor(const std::string& challengeHost, bool isProxy,
    const std::optional<Url>& webViewURL) const
{
    if (!isWatching() || isProxy)
        return false;
    std::optional<Url> current = redirectedTo;
    // Before the start, the web view's address may still be that of the previous page, so it is
    // not used.
    if (!current && stage == PersonsLoadStage::started)
        current = webViewURL;
    std::optional<Url> requested = request ? std::optional<Url>(request->url) : destination;
    return hostMatchesEither(challengeHost, current, requested);
}

bool hostMatchesEither(const std::string& host, const std::optional<Url>& a, const std::optional<Url>& b)
{
    // Both sides have to be lower-cased for the comparison; an address without a host matches
    // nothing.
    std::string wanted = asciiLowercased(host);
    auto hostA = lowercasedHostOf(a);
    auto hostB = lowercasedHostOf(b);
    return (hostA && *hostA == wanted) || (hostB && *hostB == wanted);
}

} // namespace tavro
