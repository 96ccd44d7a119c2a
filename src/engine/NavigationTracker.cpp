/*
 * Ties the engine's load events, which name no navigation, to Navigation objects. A flight issued
 * here waits in pending_ while the engine asks for and gets its policy decision, then moves to
 * current_ when the engine starts it; redirects, commits, finishes and failures apply to current_.
 * A navigation the engine starts by itself goes straight to current_. endedByUs_ and
 * finishToSwallow_ remember navigations whose end is already dealt with, so that the engine's
 * later events for them are not reported again. Reports may re-enter the tracker, so state is
 * changed before they go out.
 */
#include "engine/NavigationTracker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace tavro {

namespace {

// Shared by every tracker in the process, so serials do not repeat between web views; atomic, so
// minting needs no lock.
std::atomic<uint64_t> nextSerial { 1 };

LoadError ownError(LoadError::Domain domain, int code, std::string description)
{
    LoadError error;
    error.domain = domain;
    error.code = code;
    error.description = std::move(description);
    return error;
}

LoadError cancelledError()
{
    return ownError(LoadError::Domain::url, LoadError::cancelled, "The load was cancelled.");
}

// The engine writes addresses in its own normal form ("http://host" gains its
// "/", the host is lower-cased, a default port dropped); compare in that form.
std::optional<std::string> engineForm(std::string_view text)
{
    auto url = Url::parse(text);
    if (!url)
        return std::nullopt;
    auto parts = url->components();
    if (parts.host)
        parts.host = url->lowercasedHost().value_or("");
    bool isHTTP = url->isHTTPOrHTTPS();
    if (isHTTP && parts.path.empty())
        parts.path = "/";
    // Only the scheme's own default port goes: 443 is dropped under https but kept under http.
    if (parts.port && ((url->scheme() == "http" && *parts.port == 80) || (url->scheme() == "https" && *parts.port == 443)))
        parts.port.reset();
    auto normal = Url::fromComponents(parts);
    return normal ? std::optional<std::string>(normal->string()) : std::nullopt;
}

bool sameAddress(std::string_view uri, const std::string& expected)
{
    // The exact comparison comes first because it is cheap and also covers text that does not
    // parse, for which engineForm gives nothing.
    if (uri == expected)
        return true;
    auto a = engineForm(uri);
    auto b = engineForm(expected);
    return a && b && *a == *b;
}

} // namespace

bool isRestrictedPort(int port)
{
    // The fetch standard's "bad ports": services that a page must not be able
    // to talk to by way of HTTP.
    static constexpr std::array<int, 82> badPorts = {
        0, 1, 7, 9, 11, 13, 15, 17, 19, 20, 21, 22, 23, 25, 37, 42, 43, 53, 69, 77, 79, 87, 95, 101, 102,
        103, 104, 109, 110, 111, 113, 115, 117, 119, 123, 135, 137, 139, 143, 161, 179, 389, 427, 465,
        512, 513, 514, 515, 526, 530, 531, 532, 540, 548, 554, 556, 563, 587, 601, 636, 989, 990, 993,
        995, 1719, 1720, 1723, 2049, 3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668,
        6669, 6679, 6697,
    };
    // The array's size is written out: an entry too many fails to compile, and a missing one is
    // filled with 0, which is listed anyway.
    return port == 10080 || std::find(badPorts.begin(), badPorts.end(), port) != badPorts.end();
}

NavigationTracker::NavigationTracker(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
}

// Timer callbacks hold a bare pointer to the tracker, so both possible timers must be cancelled
// here.
NavigationTracker::~NavigationTracker()
{
    if (pending_)
        cancelTimer(*pending_);
    if (current_)
        cancelTimer(*current_);
}

NavigationRef NavigationTracker::mint(Navigation::Origin origin, std::optional<Url> requested)
{
    return std::make_shared<Navigation>(nextSerial++, origin, std::move(requested));
}

NavigationRef NavigationTracker::issue(Issue issue, std::optional<Url> requested,
    std::optional<std::string> expectedURI, Duration timeout)
{
    if (pending_) {
        // Replaced before the engine started it: the engine drops it without
        // a word, as the engine family cancels a load that a newer one replaces.
        Flight replaced = std::move(*pending_);
        // Moving out of an optional leaves it engaged with a moved-from value, so it has to be
        // emptied explicitly, here and wherever a flight is taken out.
        pending_.reset();
        cancelTimer(replaced);
        // Goes through post, so that the caller can receive its new navigation before the old
        // one's failure is heard.
        reportLater(Step::Kind::failedProvisional, replaced.navigation, cancelledError());
    }
    Flight flight;
    flight.navigation = mint(Navigation::Origin::issued, std::move(requested));
    flight.issue = issue;
    flight.expectedURI = std::move(expectedURI);
    pending_ = std::move(flight);
    // Armed only once the flight is in its slot. The clock runs from issue and moves with the
    // flight to current_: with a 30 second limit, a load the engine starts after 10 seconds has 20
    // left to commit.
    armTimer(*pending_, timeout);
    return pending_->navigation;
}

// Finds out whether the engine's policy question is about the load just issued. A null result
// means the question belongs to some other navigation, and the pending flight keeps waiting.
NavigationRef NavigationTracker::claimDecision(NavigationAction::Type type, std::string_view uri, bool isRedirect)
{
    // Only the first question can claim the flight; a redirect is a later hop of a navigation
    // already under way.
    if (!pending_ || pending_->decision != Decision::unseen || isRedirect)
        return nullptr;
    bool matches = false;
    switch (pending_->issue) {
    case Issue::load:
        // A load without an expected address cannot be claimed, since its type alone would not
        // tell it from a page's own navigation.
        matches = pending_->expectedURI && sameAddress(uri, *pending_->expectedURI);
        break;
    // A page a form led to comes back by sending the form again: the engine
    // names that a resubmission, not a reload or a history step.
    case Issue::reload:
        matches = type == NavigationAction::Type::reload || type == NavigationAction::Type::formResubmitted;
        break;
    case Issue::backForward:
        // For a history step the address is an extra check, made only when it is known.
        matches = (type == NavigationAction::Type::backForward || type == NavigationAction::Type::formResubmitted)
            && (!pending_->expectedURI || sameAddress(uri, *pending_->expectedURI));
        break;
    }
    if (!matches)
        return nullptr;
    pending_->decision = Decision::asked;
    return pending_->navigation;
}

// Settles the question claimDecision matched. A navigation that is null or no longer pending, say
// because a newer issue replaced it, is ignored. After use the flight stays pending until
// engineStarted takes it up; another answer ends it with a failure.
void NavigationTracker::decisionAnswered(const NavigationRef& navigation, PolicyDecision::Answer answer)
{
    if (!navigation || !pending_ || pending_->navigation != navigation)
        return;
    if (answer == PolicyDecision::Answer::use) {
        pending_->decision = Decision::allowed;
        return;
    }
    Flight refused = std::move(*pending_);
    pending_.reset();
    cancelTimer(refused);
    reportLater(Step::Kind::failedProvisional, refused.navigation,
        ownError(LoadError::Domain::webKit, LoadError::frameLoadInterruptedByPolicyChange, "Frame load interrupted"));
}

void NavigationTracker::engineStarted(std::string_view uri)
{
    // Leftovers of the previous navigation must go first, or the finish of this new one would be
    // swallowed.
    finishToSwallow_.reset();
    endedByUs_.reset();
    // The engine began another navigation without ending this one.
    std::optional<Flight> overtaken = std::move(current_);
    current_.reset();
    // While the decision is still open the issued load cannot have begun, so this start is another
    // navigation's and gets an engine one. An unseen decision does not stand in the way: the load
    // is taken as started.
    if (pending_ && pending_->decision != Decision::asked) {
        current_ = std::move(*pending_);
        pending_.reset();
    } else {
        Flight flight;
        flight.navigation = mint(Navigation::Origin::engine, std::nullopt);
        current_ = std::move(flight);
    }
    current_->target = uri;
    // Held apart from current_, which the first report below may replace by loading again.
    NavigationRef started = current_->navigation;
    // The state is settled before anyone hears of it: a delegate may load
    // again from inside a report.
    if (overtaken) {
        cancelTimer(*overtaken);
        // What was already committed fails as failed, and what was not as failedProvisional;
        // engineFailed draws the same line.
        report(overtaken->committed ? Step::Kind::failed : Step::Kind::failedProvisional, overtaken->navigation,
            cancelledError());
    }
    report(Step::Kind::started, started);
}

void NavigationTracker::engineRedirected(std::string_view uri)
{
    if (!current_)
        return;
    current_->target = uri;
    report(Step::Kind::redirected, current_->navigation);
}

void NavigationTracker::engineCommitted(std::string_view uri)
{
    if (!current_) {
        // Not seen in practice; a commit still needs a navigation to carry.
        Flight flight;
        flight.navigation = mint(Navigation::Origin::engine, std::nullopt);
        current_ = std::move(flight);
    }
    // Checked before the flight is marked committed, so a refused port is reported as a
    // provisional failure and no commit is heard.
    if (isRefusedPortStandIn(*current_, uri)) {
        Flight refused = std::move(*current_);
        current_.reset();
        cancelTimer(refused);
        // The blank page still finishes in the engine; that finish must not reach the listener
        // after the failure.
        finishToSwallow_ = refused.navigation;
        LoadError error = ownError(LoadError::Domain::webKit, LoadError::cannotUseRestrictedPort, "Not allowed to use restricted network port");
        // Names the address that was refused, after redirects, not the blank page that was
        // committed.
        error.failingURL = Url::parse(refused.target);
        report(Step::Kind::failedProvisional, refused.navigation, std::move(error));
        return;
    }
    current_->committed = true;
    // The time limit covers the wait for a commit only; a page slow to finish after that does not
    // time out.
    cancelTimer(*current_);
    report(Step::Kind::committed, current_->navigation);
}

void NavigationTracker::engineFinished()
{
    // This finish belongs to a navigation already reported as failed. The mark serves once.
    if (finishToSwallow_) {
        finishToSwallow_.reset();
        return;
    }
    if (!current_)
        return;
    Flight finished = std::move(*current_);
    current_.reset();
    cancelTimer(finished);
    report(Step::Kind::finished, finished.navigation);
}

void NavigationTracker::engineFailed(LoadError error)
{
    if (!current_) {
        // Only the engine's own report of a navigation we already ended.
        if (endedByUs_)
            finishToSwallow_ = std::exchange(endedByUs_, nullptr);
        return;
    }
    Flight failed = std::move(*current_);
    current_.reset();
    cancelTimer(failed);
    // WebKit sends a finish after a failure too, and the listener should hear just one ending.
    finishToSwallow_ = failed.navigation;
    report(failed.committed ? Step::Kind::failed : Step::Kind::failedProvisional, failed.navigation, std::move(error));
}

void NavigationTracker::engineStoppedLoading()
{
    // An allowed issued load that stops loading without ever starting was
    // handled inside the document shown.
    if (pending_ && pending_->decision == Decision::allowed) {
        cancelTimer(*pending_);
        pending_.reset();
    }
}

// Clears all four slots without a report: no further event can come from the ended process for
// these flights, and a kept mark could swallow the next page's finish.
void NavigationTracker::engineProcessEnded()
{
    if (pending_)
        cancelTimer(*pending_);
    if (current_)
        cancelTimer(*current_);
    pending_.reset();
    current_.reset();
    endedByUs_.reset();
    finishToSwallow_.reset();
}

// Ends only a load the engine has not started. One in current_ is left to the engine's own failure
// or finish event.
void NavigationTracker::stopRequested()
{
    if (!pending_)
        return;
    Flight stopped = std::move(*pending_);
    pending_.reset();
    cancelTimer(stopped);
    reportLater(Step::Kind::failedProvisional, stopped.navigation, cancelledError());
}

NavigationRef NavigationTracker::navigationInFlight() const
{
    return current_ ? current_->navigation : nullptr;
}

void NavigationTracker::armTimer(Flight& flight, Duration timeout)
{
    // A zero or negative timeout means no limit.
    if (timeout <= Duration::zero() || !collaborators_.schedule)
        return;
    // Weak, so that a waiting timer does not keep a navigation alive that nobody else holds.
    std::weak_ptr<Navigation> weakNavigation = flight.navigation;
    // The tracker cancels every timer before it goes, so `this` outlives it.
    flight.timer = collaborators_.schedule(timeout, [this, weakNavigation] {
        if (auto navigation = weakNavigation.lock())
            timedOut(navigation);
    });
}

void NavigationTracker::cancelTimer(Flight& flight)
{
    // The callback is taken out before it is called, so cancelling twice, or a flight without a
    // timer, does nothing.
    if (auto cancel = std::exchange(flight.timer, nullptr))
        cancel();
}

// Ends the flight this timer was armed for, whether it is still pending or already started.
// Matching by identity makes a late timer harmless to a newer flight, and a committed one is left
// alone.
void NavigationTracker::timedOut(const NavigationRef& navigation)
{
    std::optional<Flight> expired;
    if (current_ && current_->navigation == navigation && !current_->committed) {
        expired = std::move(current_);
        current_.reset();
    } else if (pending_ && pending_->navigation == navigation) {
        expired = std::move(pending_);
        pending_.reset();
    }
    if (!expired)
        return;
    // The timer has just fired, so there is nothing left to cancel.
    expired->timer = nullptr;
    // Stop first: a delegate that loads again on hearing of the time-out must
    // not have its new load stopped by this one.
    endedByUs_ = navigation;
    if (collaborators_.stopEngine)
        collaborators_.stopEngine();
    LoadError error = ownError(LoadError::Domain::url, LoadError::timedOut, "The request timed out.");
    // Stays empty for reloads and history steps, which carry no requested address.
    error.failingURL = expired->navigation->requestedURL();
    report(Step::Kind::failedProvisional, navigation, std::move(error));
}

void NavigationTracker::report(Step::Kind kind, const NavigationRef& navigation, std::optional<LoadError> error)
{
    if (collaborators_.report)
        collaborators_.report(Step { kind, navigation, std::move(error) });
}

// Reports a failure found while the tracker is answering a caller, leaving the delivery to post.
// Without a post collaborator it reports at once, so the state must be settled before this is
// called.
void NavigationTracker::reportLater(Step::Kind kind, const NavigationRef& navigation, LoadError error)
{
    if (!error.failingURL)
        error.failingURL = navigation->requestedURL();
    // Copied, and captured below in place of this, so that a posted report can still run after the
    // tracker is gone.
    auto report = collaborators_.report;
    if (!collaborators_.post) {
        if (report)
            report(Step { kind, navigation, std::move(error) });
        return;
    }
    collaborators_.post([report, kind, navigation, error = std::move(error)] {
        if (report)
            report(Step { kind, navigation, error });
    });
}

// Recognises a refused port by a blank page committed in place of the target. A target on port 25
// that commits as about:blank counts; a load of about:blank itself has no port and does not.
bool NavigationTracker::isRefusedPortStandIn(const Flight& flight, std::string_view committedURI)
{
    if (committedURI != "about:blank")
        return false;
    auto target = Url::parse(flight.target);
    return target && target->port() && isRestrictedPort(*target->port());
}

} // namespace tavro
