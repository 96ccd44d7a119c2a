// The navigation identity rules, event by event, in the orders the engine
// produces (see the engine tests for the same orders on the real engine).
#include "engine/NavigationTracker.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <map>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

using Kind = NavigationTracker::Step::Kind;
using Type = NavigationAction::Type;
using Answer = PolicyDecision::Answer;

// The listed kinds each return their own name; the "?" after the switch answers a value outside
// them.
const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::started: return "started";
    case Kind::redirected: return "redirected";
    case Kind::committed: return "committed";
    case Kind::finished: return "finished";
    case Kind::failedProvisional: return "failedProvisional";
    case Kind::failed: return "failed";
    }
    return "?";
}

// An error as the engine would hand it over, in the url domain. No failing address is set, because
// the tests that use it compare codes alone.
LoadError engineError(int code)
{
    LoadError error;
    error.domain = LoadError::Domain::url;
    error.code = code;
    return error;
}

class NavigationTrackerTest : public ::testing::Test {
protected:
    // Writes the recorded steps as one line, such as "started 0, failedProvisional 0 -1004".
    // Navigations are numbered in the order they first appear in `steps`, so two steps with the
    // same number carried the same Navigation object, and clearing `steps` starts the numbers at 0
    // again.
    std::string summary() const
    {
        std::map<const Navigation*, int> numbers;
        std::string text;
        for (const auto& step : steps) {
            // emplace keeps the number of a navigation already seen; the map's size counts just
            // for a new one, giving 0 to the first and 1 to the second.
            auto [found, added] = numbers.emplace(step.navigation.get(), static_cast<int>(numbers.size()));
            text += (text.empty() ? "" : ", ") + std::string(kindName(step.kind)) + " " + std::to_string(found->second);
            if (step.error)
                text += " " + std::to_string(step.error->code);
        }
        return text;
    }

    // Stands for the end of the engine's current work: what the tracker put off runs here, when a
    // test says so.
    void runPosted()
    {
        // The queue is moved out before it runs, so an action that posts another does not change
        // the vector being walked. What it posts waits for the next call.
        auto actions = std::move(posted);
        posted.clear();
        for (auto& action : actions)
            action();
    }

    // Brings a load to the point where the engine may start it: issued, claimed by its policy
    // decision, answered with use. The check is an EXPECT because gtest's ASSERT macros return
    // without a value and this helper returns the navigation.
    NavigationRef issueAndAllow(const std::string& address, Duration timeout = 60s)
    {
        auto navigation = tracker.issue(NavigationTracker::Issue::load, Url::parse(address), address, timeout);
        EXPECT_EQ(tracker.claimDecision(Type::other, address, false), navigation);
        tracker.decisionAnswered(navigation, Answer::use);
        return navigation;
    }

    // Members are built in this order and destroyed in reverse. The tracker comes last because it
    // takes its schedule function from the clock and its callbacks write to the vectors above it.
    ManualScheduler clock;
    std::vector<Action> posted;
    std::vector<NavigationTracker::Step> steps;
    // How many steps had been recorded at each request to stop the engine, which shows whether the
    // stop came before or after a report.
    std::vector<size_t> stepsAtStop;
    // The callbacks are given by position: report a step, post an action for later, schedule a
    // timer, stop the engine.
    NavigationTracker tracker { {
        [this](const NavigationTracker::Step& step) { steps.push_back(step); },
        [this](Action action) { posted.push_back(std::move(action)); },
        clock.scheduleFunction(),
        [this] { stepsAtStop.push_back(steps.size()); },
    } };
};

} // namespace

// The redirect changes the address but not the Navigation: the object returned by issue is the one
// in the first step, and the others share its number 0.
TEST_F(NavigationTrackerTest, AnIssuedLoadCarriesItsNavigationThroughEveryStep)
{
    auto navigation = issueAndAllow("http://example.com/");
    tracker.engineStarted("http://example.com/");
    tracker.engineRedirected("http://example.com/moved");
    tracker.engineCommitted("http://example.com/moved");
    tracker.engineFinished();

    EXPECT_EQ(summary(), "started 0, redirected 0, committed 0, finished 0");
    EXPECT_EQ(steps.front().navigation, navigation);
    EXPECT_EQ(navigation->origin(), Navigation::Origin::issued);
}

// With nothing issued, the tracker makes a navigation of its own and leaves its requested address
// empty, although the engine named one. Committing at another address without a reported redirect
// keeps the same navigation.
TEST_F(NavigationTrackerTest, AStartNobodyIssuedIsTheEnginesOwnNavigation)
{
    tracker.engineStarted("http://example.com/");
    tracker.engineCommitted("http://example.com/next");
    tracker.engineFinished();

    EXPECT_EQ(summary(), "started 0, committed 0, finished 0");
    EXPECT_EQ(steps.front().navigation->origin(), Navigation::Origin::engine);
    EXPECT_FALSE(steps.front().navigation->requestedURL());
}

// The same engineFailed call is reported as failedProvisional before the commit and as failed
// after it. The engineFinished that follows a failure adds no step.
TEST_F(NavigationTrackerTest, AFailedNavigationReportsNoFinish)
{
    issueAndAllow("http://example.com/");
    tracker.engineStarted("http://example.com/");
    tracker.engineFailed(engineError(LoadError::cannotConnectToHost));
    tracker.engineFinished();

    // Nothing was issued for this start, so it is a new navigation, numbered 1, even though the
    // address is that of the failed one.
    tracker.engineStarted("http://example.com/");
    tracker.engineCommitted("http://example.com/");
    tracker.engineFailed(engineError(LoadError::cancelled));
    tracker.engineFinished();

    EXPECT_EQ(summary(), "started 0, failedProvisional 0 -1004, started 1, committed 1, failed 1 -999");
}

// Four ways in which a claimed load ends before the engine starts it. The failure is posted rather
// than reported inside the call that caused it, with 102 when the policy answer ended the load and
// -999 when a stop or a newer issue did.
TEST_F(NavigationTrackerTest, ALoadTheEngineNeverStartsFailsOnceTheCurrentWorkIsDone)
{
    struct Row {
        const char* name;
        std::function<void(NavigationTracker&, const NavigationRef&)> end;
        int code;
    };
    const Row rows[] = {
        { "refused", [](auto& tracker, auto& navigation) { tracker.decisionAnswered(navigation, Answer::ignore); }, 102 },
        { "became a download", [](auto& tracker, auto& navigation) { tracker.decisionAnswered(navigation, Answer::download); }, 102 },
        { "stopped while deciding", [](auto& tracker, auto&) { tracker.stopRequested(); }, -999 },
        { "replaced while deciding", [](auto& tracker, auto&) {
             // The reload takes the place of the load still being decided, which then ends as
             // cancelled.
             tracker.issue(NavigationTracker::Issue::reload, std::nullopt, std::nullopt, 60s);
         }, -999 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        steps.clear();
        auto navigation = tracker.issue(NavigationTracker::Issue::load, Url::parse("http://example.com/x"),
            "http://example.com/x", 60s);
        ASSERT_EQ(tracker.claimDecision(Type::other, "http://example.com/x", false), navigation);
        row.end(tracker, navigation);
        // Nothing is told yet: the caller of the tracker is not called back from within its own
        // call.
        EXPECT_EQ(summary(), "");
        runPosted();
        EXPECT_EQ(summary(), "failedProvisional 0 " + std::to_string(row.code));
        EXPECT_EQ(steps.back().navigation, navigation);
        EXPECT_EQ(steps.back().error->failingURL, Url::parse("http://example.com/x"));
        // The replacing row leaves its reload pending. Stopping it and running its posted failure
        // here keeps that out of the next row's summary.
        tracker.stopRequested();
        runPosted();
    }
}

TEST_F(NavigationTrackerTest, OnlyTheMatchingDecisionBelongsToTheIssuedLoad)
{
    using Issue = NavigationTracker::Issue;
    struct Row {
        const char* name;
        Issue issue;
        // The address the decision must name. A reload gives none, and its decision is recognised
        // by type.
        std::optional<std::string> expected;
        Type type;
        std::string uri;
        bool isRedirect;
        bool claimed;
    };
    const Row rows[] = {
        { "the address asked for", Issue::load, "http://example.com/a", Type::other, "http://example.com/a", false, true },
        { "in the engine's normal form", Issue::load, "http://example.com", Type::other, "http://example.com/", false, true },
        { "host case and default port", Issue::load, "http://Example.COM:80/a", Type::other, "http://example.com/a", false, true },
        { "a frame's load of another address", Issue::load, "http://example.com/a", Type::other, "http://ads.example/", false, false },
        { "a redirect", Issue::load, "http://example.com/a", Type::other, "http://example.com/a", true, false },
        { "a reload", Issue::reload, std::nullopt, Type::reload, "http://example.com/a", false, true },
        { "a link while reloading", Issue::reload, std::nullopt, Type::linkActivated, "http://example.com/b", false, false },
        { "the history item", Issue::backForward, "http://example.com/old", Type::backForward, "http://example.com/old", false, true },
        { "another item", Issue::backForward, "http://example.com/old", Type::backForward, "http://example.com/new", false, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // No requested Url is passed, so a match can rest just on the kind of issue and the
        // expected address.
        auto navigation = tracker.issue(row.issue, std::nullopt, row.expected, 60s);
        auto claimed = tracker.claimDecision(row.type, row.uri, row.isRedirect);
        // Both checks are needed for an unclaimed row: the first says the result is not this
        // navigation, the second that it is no navigation at all.
        EXPECT_EQ(claimed == navigation, row.claimed);
        EXPECT_EQ(claimed != nullptr, row.claimed);
        // Ends what the row left pending, claimed or not, so that the next issue has nothing to
        // replace.
        tracker.stopRequested();
        runPosted();
    }
}

// A claimed decision is not yet an allowed load. Until it is answered, a start must belong to
// something else, here the page's own navigation.
TEST_F(NavigationTrackerTest, AStartWhileTheIssuedLoadIsStillDecidedIsAnotherNavigation)
{
    auto issued = tracker.issue(NavigationTracker::Issue::load, std::nullopt, "http://example.com/a", 60s);
    ASSERT_TRUE(tracker.claimDecision(Type::other, "http://example.com/a", false));
    tracker.engineStarted("http://example.com/");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_NE(steps.back().navigation, issued);

    // The page's navigation fails; the issued one then goes ahead and starts.
    tracker.engineFailed(engineError(LoadError::cancelled));
    tracker.engineFinished();
    // The issued load outlived the other navigation's failure and finish, so once allowed it takes
    // the next start.
    tracker.decisionAnswered(issued, Answer::use);
    tracker.engineStarted("http://example.com/a");
    EXPECT_EQ(summary(), "started 0, failedProvisional 0 -999, started 1");
    EXPECT_EQ(steps.back().navigation, issued);
}

// The engine sent no finish for the first page. The tracker closes it before reporting the new
// start, as failed rather than failedProvisional because it had committed.
TEST_F(NavigationTrackerTest, ANewStartEndsANavigationTheEngineLeftOpen)
{
    tracker.engineStarted("http://example.com/");
    tracker.engineCommitted("http://example.com/");
    tracker.engineStarted("http://example.com/next");
    EXPECT_EQ(summary(), "started 0, committed 0, failed 0 -999, started 1");
}

TEST_F(NavigationTrackerTest, TimeOutStopsTheEngineBeforeTellingAndSilencesItsCancellation)
{
    auto navigation = issueAndAllow("http://example.com/slow", 5s);
    tracker.engineStarted("http://example.com/slow");
    clock.advance(4s);
    EXPECT_TRUE(stepsAtStop.empty());

    // This makes 5 s in total, the time-out given at issue; at 4 s nothing had been stopped.
    clock.advance(1s);
    EXPECT_EQ(summary(), "started 0, failedProvisional 0 -1001");
    // The stop came before the report, so a load issued on hearing of the
    // time-out is not stopped by it.
    EXPECT_EQ(stepsAtStop, std::vector<size_t> { 1 });
    EXPECT_EQ(steps.back().error->failingURL, Url::parse("http://example.com/slow"));

    // The cancellation that the tracker's own stop brings about arrives late. It must add no
    // second failure, nor end the load issued next.
    tracker.engineFailed(engineError(LoadError::cancelled));
    tracker.engineFinished();
    auto next = issueAndAllow("http://example.com/next");
    tracker.engineStarted("http://example.com/next");
    EXPECT_EQ(summary(), "started 0, failedProvisional 0 -1001, started 1");
    EXPECT_EQ(steps.back().navigation, next);
}

// Two ways for a time-out to lapse: the commit, and loading that stops without a start. The clock
// passes 5 s after each, and the engine is not asked to stop.
TEST_F(NavigationTrackerTest, NoTimeOutRunsOnceTheNavigationCommittedOrWasHandledInPlace)
{
    issueAndAllow("http://example.com/", 5s);
    tracker.engineStarted("http://example.com/");
    tracker.engineCommitted("http://example.com/");
    clock.advance(10s);

    // A fragment of the page shown: allowed, then loading stops without a start.
    issueAndAllow("http://example.com/#part", 5s);
    // Without this the allowed load would still be waiting for its start when its 5 s run out.
    tracker.engineStoppedLoading();
    clock.advance(10s);

    EXPECT_TRUE(stepsAtStop.empty());
    EXPECT_EQ(summary(), "started 0, committed 0");
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// For an issued load to the refused port, a commit of about:blank is turned into a provisional
// failure in the webKit domain, and the finish after it is dropped.
TEST_F(NavigationTrackerTest, TheEnginesBlankPageForARefusedPortIsAFailure)
{
    auto navigation = issueAndAllow("http://127.0.0.1:9/");
    tracker.engineStarted("http://127.0.0.1:9/");
    tracker.engineCommitted("about:blank");
    tracker.engineFinished();

    EXPECT_EQ(summary(), "started 0, failedProvisional 0 " + std::to_string(LoadError::cannotUseRestrictedPort));
    EXPECT_EQ(steps.back().error->domain, LoadError::Domain::webKit);

    // A page that navigates itself to about:blank is not refused.
    steps.clear();
    // Here nothing was issued and the port is another one, so the same blank commit stands as a
    // commit.
    tracker.engineStarted("http://127.0.0.1:8080/");
    tracker.engineCommitted("about:blank");
    EXPECT_EQ(summary(), "started 0, committed 0");
}

// When the process ends, the navigation is dropped without a failure step. Its 5 s time-out goes
// with it, as 10 s pass without a stop, and a late finish finds nothing to end.
TEST_F(NavigationTrackerTest, TheEndOfTheContentProcessDropsEverythingInFlight)
{
    issueAndAllow("http://example.com/", 5s);
    tracker.engineStarted("http://example.com/");
    tracker.engineProcessEnded();
    clock.advance(10s);
    tracker.engineFinished();

    EXPECT_EQ(summary(), "started 0");
    EXPECT_TRUE(stepsAtStop.empty());
    EXPECT_FALSE(tracker.navigationInFlight());
}
