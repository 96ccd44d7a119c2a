/*
 * Drives an `UpdateModel` between a recording engine and a scheduler that moves only when told to.
 * Calls on the model reach the engine, which counts them; events travel back through the engine's
 * `send` callback, which works as soon as the model is made, and the tests then read `phase`. Time
 * passes only through `scheduler.advance`, so each expiry can be checked to the millisecond
 * without waiting.
 */
#include "support/ManualScheduler.h"
#include "updates/UpdateControlContent.h"
#include "updates/UpdateModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavro {
namespace {

using namespace std::chrono_literals;
using P = UpdatePhase;
using EK = UpdateEvent::Kind;

const UpdateVersion v {"2.1", "210"};

// An engine that records the model's calls; the test sends its events.
class RecordingEngine : public UpdateEngine {
public:
    int starts = 0;
    int checks = 0;
    int installs = 0;
    // What `hasUpdater` answers. `start` just counts and does not touch it, so a test sets it by
    // hand to play an updater that is not running.
    bool started = true;
    bool automatic = true;
    // What `installNow` reports, as the real driver does inside the call.
    bool reportsInstallBegan = true;

    void start() override { ++starts; }
    void check() override { ++checks; }
    // Counts before it sends, because `send` runs back into the model before this call returns.
    // The model therefore reaches installing while its own `installNow` is still on the stack.
    void installNow() override
    {
        ++installs;
        // `send` is empty once the model is gone, so it is tested before the call.
        if (reportsInstallBegan && send)
            send(UpdateEvent::of(EK::installBegan));
    }
    bool hasUpdater() const override { return started; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
};

// GoogleTest builds a new fixture for each test, so the counters start at zero and the phase at
// idle.
struct UpdateModelTest : testing::Test {
    // Declared before the model so that it exists when the model takes its schedule function, and
    // is destroyed after it.
    ManualScheduler scheduler;
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    std::shared_ptr<UpdateModel> model = UpdateModel::make(UpdateChannel::direct, engine, scheduler.scheduleFunction());

    void send(UpdateEvent e) { engine->send(e); }
};

TEST_F(UpdateModelTest, StartsTheEngineOnce)
{
    model->start();
    model->start();
    EXPECT_EQ(engine->starts, 1);
}

// The message about a folder that cannot be updated stays 6 s, the others 4 s.
TEST_F(UpdateModelTest, PassingMessagesExpireAfterTheirOwnTime)
{
    struct Row {
        const char* name;
        UpdateEvent outcome;
        P shown;
        Duration lasts;
    } rows[] = {
        {"failed", UpdateEvent::failedWith(UpdateFailure::failed), P::failedWith(UpdateFailure::failed), 4s},
        {"cannot update here", UpdateEvent::failedWith(UpdateFailure::cannotUpdateHere), P::failedWith(UpdateFailure::cannotUpdateHere), 6s},
        {"up to date", UpdateEvent::of(EK::none), P::upToDate(), 4s},
    };
    // One model serves all rows. That works because each row ends idle with no timer pending.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        model->checkNow();
        ASSERT_EQ(model->phase.get(), P::checking(true));
        send(row.outcome);
        EXPECT_EQ(model->phase.get(), row.shown);
        // Stops one millisecond short: for a 4 s message the phase must still hold at 3999 ms and
        // be idle at 4000 ms.
        scheduler.advance(row.lasts - 1ms);
        EXPECT_EQ(model->phase.get(), row.shown);
        scheduler.advance(1ms);
        EXPECT_EQ(model->phase.get(), P::idle());
        EXPECT_EQ(scheduler.pendingCount(), 0u);
    }
}

TEST_F(UpdateModelTest, AnEventThatChangesNothingNeitherCancelsNorRestartsTheExpiry)
{
    model->checkNow();
    send(UpdateEvent::of(EK::none));
    // The message was set at 0 s and is due at 4 s, so one second remains when the two ignored
    // events arrive.
    scheduler.advance(3s);
    send(UpdateEvent::of(EK::found)); // upToDate ignores found
    send(UpdateEvent::of(EK::withdrawn));
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    // Reaches 4 s in all. A timer restarted by the events at 3 s would keep the message until 7 s,
    // and a cancelled one would keep it for good.
    scheduler.advance(1s);
    EXPECT_EQ(model->phase.get(), P::idle());
}

TEST_F(UpdateModelTest, CheckingAgainReplacesTheMessageAndCancelsItsExpiry)
{
    model->checkNow();
    send(UpdateEvent::failedWith(UpdateFailure::failed));
    model->checkNow();
    EXPECT_EQ(model->phase.get(), P::checking(true));
    EXPECT_EQ(engine->checks, 2);
    // This count is what reveals a leftover timer, since the phase rule ignores `noteExpired`
    // while checking and the phase alone could look right.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(10s);
    EXPECT_EQ(model->phase.get(), P::checking(true));
}

// Joining turns the background flag into the person's flag and leaves the running work alone,
// hence no call to the engine.
TEST_F(UpdateModelTest, CheckNowDuringABackgroundCheckAdoptsItWithoutASecondCheck)
{
    send(UpdateEvent::checkBegan(false));
    send(UpdateEvent::of(EK::found));
    ASSERT_EQ(model->phase.get(), P::downloading(false));
    ASSERT_FALSE(UpdateControlContent::forPhase(model->phase.get()));
    model->checkNow();
    EXPECT_EQ(model->phase.get(), P::downloading(true));
    EXPECT_EQ(engine->checks, 0);
    // Its failure now shows, where before it would have gone unseen.
    send(UpdateEvent::failedWith(UpdateFailure::failed));
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
}

TEST_F(UpdateModelTest, InstallNowActsOnlyWhenAnUpdateIsReady)
{
    for (P phase : {P::idle(), P::checking(true), P::downloading(false), P::upToDate()}) {
        // Bring the model to each phase through its own events.
        if (phase == P::checking(true))
            model->checkNow();
        if (phase == P::downloading(false))
            send(UpdateEvent::of(EK::found));
        if (phase == P::upToDate())
            send(UpdateEvent::of(EK::none));
        model->installNow();
        EXPECT_EQ(engine->installs, 0);
    }
    // Up to date still accepts a staged update, so the loop's last phase leads straight to ready.
    send(UpdateEvent::staged(v));
    model->installNow();
    EXPECT_EQ(engine->installs, 1);
    // Already installing on return, because the engine sent `installBegan` from inside the call.
    EXPECT_EQ(model->phase.get(), P::installing(v));
    model->installNow(); // installing: nothing more
    EXPECT_EQ(engine->installs, 1);
}

TEST_F(UpdateModelTest, AnInstallThatDoesNotBeginReturnsToReadyAfterTenSeconds)
{
    send(UpdateEvent::staged(v));
    model->installNow();
    ASSERT_EQ(model->phase.get(), P::installing(v));
    // The wait for the program to end is 10 s. After it the same version is offered again, so the
    // person can retry.
    scheduler.advance(10s - 1ms);
    EXPECT_EQ(model->phase.get(), P::installing(v));
    scheduler.advance(1ms);
    EXPECT_EQ(model->phase.get(), P::ready(v));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(UpdateModelTest, AWithdrawnInstallCancelsTheInstallWait)
{
    send(UpdateEvent::staged(v));
    model->installNow();
    send(UpdateEvent::of(EK::withdrawn));
    EXPECT_EQ(model->phase.get(), P::idle());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(UpdateModelTest, TheStoreChannelNeverChecks)
{
    auto storeModel = UpdateModel::make(UpdateChannel::store, engine, scheduler.scheduleFunction());
    storeModel->checkNow();
    EXPECT_EQ(storeModel->phase.get(), P::idle());
    // The store model was given the same engine as the fixture's model, so a check from it would
    // be counted here.
    EXPECT_EQ(engine->checks, 0);
}

TEST(UpdateModelWithoutEngine, ACheckFailsAtOnceAndAutomaticChecksReadOff)
{
    ManualScheduler scheduler;
    auto model = UpdateModel::make(UpdateChannel::direct, nullptr, scheduler.scheduleFunction());
    // Collects every change, because checking lasts only within `checkNow`; reading the phase
    // afterwards would show just the failure.
    std::vector<P> seen;
    model->phase.changed.connect([&] { seen.push_back(model->phase.get()); });
    model->checkNow();
    EXPECT_EQ(seen, (std::vector<P> {P::checking(true), P::failedWith(UpdateFailure::failed)}));
    model->setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(model->automaticallyChecksForUpdates());
    scheduler.advance(4s);
    EXPECT_EQ(model->phase.get(), P::idle());
}

TEST_F(UpdateModelTest, AutomaticChecksFollowTheStartedUpdaterOnly)
{
    engine->started = false;
    // With no updater running the setting is not passed on, and it reads as off even though the
    // engine's own flag is still true.
    model->setAutomaticallyChecksForUpdates(false);
    EXPECT_TRUE(engine->automatic);
    EXPECT_FALSE(model->automaticallyChecksForUpdates());
    engine->started = true;
    model->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(engine->automatic);
}

TEST_F(UpdateModelTest, NotesAreReplacedOnlyWhenTheyDiffer)
{
    int changes = 0;
    model->foundNotes.changed.connect([&] { ++changes; });
    engine->sendNotes({v, "Faster tabs"});
    engine->sendNotes({v, "Faster tabs"});
    engine->sendNotes({v, std::nullopt});
    // The first notes and the change to no text count, the repeat does not: 2 of 3. Same version
    // with a missing text is a difference.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(model->foundNotes.get(), (UpdateNotes {v, std::nullopt}));
}

TEST_F(UpdateModelTest, TimersAndEngineCallsDoNothingOnceTheModelIsGone)
{
    model->checkNow();
    send(UpdateEvent::of(EK::none));
    // Copied before the reset, since the model's end empties the engine's own callback.
    auto sendAfter = engine->send;
    model.reset();
    EXPECT_FALSE(engine->send);
    sendAfter(UpdateEvent::staged(v)); // the closure held the model weakly
    // Runs past the 4 s at which the message would have expired. The test passes if nothing
    // touches the destroyed model.
    scheduler.advance(10s);
}

} // namespace
} // namespace tavro
