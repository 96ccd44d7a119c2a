/*
 * Turns the updater's callbacks into inputs for the logic, then sends the events and carries out
 * the actions of the step it returns. All of this runs through handle(), the one place where the
 * updater's closures are kept, called or dropped. A check asked for during an open session is
 * remembered in checkWaiting_ and starts after the session ends, unless an outcome arrives first.
 * Before start() has made the updater, a check reports failure at once and a quit installs
 * nothing.
 */
#include "updates/DirectUpdateEngine.h"

#include <algorithm>

namespace tavro {

using Input = UpdateDriverInput::Kind;

DirectUpdateEngine::DirectUpdateEngine(SoftwareUpdater::Options options, ScheduleFunction schedule)
    : options_(std::move(options))
    , schedule_(std::move(schedule))
{
}

DirectUpdateEngine::~DirectUpdateEngine()
{
    *alive_ = false;
    sessionObservation_.disconnect();
}

void DirectUpdateEngine::start()
{
    if (updater_)
        return;
    updater_ = std::make_unique<SoftwareUpdater>(options_, *this);
}

bool DirectUpdateEngine::automaticallyChecksForUpdates() const
{
    return updater_ && updater_->automaticallyChecks();
}

void DirectUpdateEngine::setAutomaticallyChecksForUpdates(bool on)
{
    if (updater_)
        updater_->setAutomaticallyChecks(on);
}

void DirectUpdateEngine::checkOnActivation()
{
    // A held install or an unanswered question means an update is already at hand, so a new check
    // would add nothing.
    if (!updater_ || immediateInstall_ || keptReply_ || !updater_->automaticallyChecks()
        || updater_->sessionInProgress() || checkWaiting_)
        return;
    auto last = updater_->lastCheckDate();
    // After a check at 10:00, coming back at 10:59 does nothing and at 11:00 checks again; no
    // recorded date counts as due.
    if (!last || options_.now() - *last >= activationCheckInterval)
        updater_->checkInBackground();
}

void DirectUpdateEngine::check()
{
    if (!updater_) {
        if (send)
            send(UpdateEvent::failedWith(UpdateFailure::failed));
        return;
    }
    if (updater_->sessionInProgress()) {
        checkWaiting_ = true;
        // Repeated requests during one session share this connection, so its end starts one check,
        // not several.
        if (!sessionObservation_.connected()) {
            // The scheduled call may outlive the engine. The weak pointer no longer locks once
            // alive_ is destroyed, so the call then does nothing.
            std::weak_ptr<bool> alive = alive_;
            sessionObservation_ = updater_->sessionInProgressChanged.connect([this, alive](bool inProgress) {
                if (inProgress)
                    return;
                // Runs after the updater's own call has returned.
                schedule_(Duration::zero(), [this, alive] {
                    if (alive.lock())
                        sessionEnded();
                });
            });
        }
        return;
    }
    updater_->checkInBackground();
}

void DirectUpdateEngine::sessionEnded()
{
    // Another session may have begun before this delayed call ran; the connection then stays, to
    // see that one end.
    if (updater_ && !updater_->sessionInProgress())
        sessionObservation_.disconnect();
    if (checkWaiting_) {
        checkWaiting_ = false;
        if (updater_)
            updater_->checkInBackground();
    }
}

void DirectUpdateEngine::installNow()
{
    handle(UpdateDriverInput::of(Input::installRequested));
}

std::optional<std::filesystem::path> DirectUpdateEngine::installOnQuit()
{
    return updater_ ? updater_->installOnQuit() : std::nullopt;
}

void DirectUpdateEngine::handle(const UpdateDriverInput& input, Closures closures)
{
    // The step is held by value, so a receiver that calls back into handle() cannot change the
    // lists walked here.
    UpdateDriverStep step = logic_.handle(input);
    // These four kinds settle a check; any other event leaves the waiting check in place.
    bool outcome = std::any_of(step.events.begin(), step.events.end(), [](const UpdateEvent& e) {
        using K = UpdateEvent::Kind;
        return e.kind == K::staged || e.kind == K::failed || e.kind == K::none || e.kind == K::withdrawn;
    });
    if (outcome)
        checkWaiting_ = false; // what the person waited for has arrived
    for (const auto& event : step.events) {
        if (send)
            send(event);
    }
    using A = UpdateDriverAction::Kind;
    for (const auto& action : step.actions) {
        switch (action.kind) {
        case A::answerIncoming:
            // Emptied before the call, so the updater gets at most one answer even if a second
            // action asks for it.
            if (closures.reply)
                std::exchange(closures.reply, nullptr)(action.choice);
            break;
        case A::answerKept:
            // keptReply_ is already empty when the reply runs, so a callback it sets off cannot
            // answer the same question twice.
            if (auto reply = std::exchange(keptReply_, nullptr))
                reply(action.choice);
            break;
        case A::keepIncoming:
            keptReply_ = std::exchange(closures.reply, nullptr);
            break;
        case A::dropKept:
            keptReply_ = nullptr;
            break;
        case A::keepImmediateInstall:
            immediateInstall_ = closures.immediateInstall;
            break;
        case A::dropImmediateInstall:
            immediateInstall_ = nullptr;
            break;
        case A::callImmediateInstall:
            if (immediateInstall_) {
                // The copy keeps the closure alive while it runs, even if the call leads back here
                // and drops or replaces the held one.
                auto install = immediateInstall_; // it stays held
                install();
            }
            break;
        case A::keepRetryQuit:
            retryQuit_ = closures.retryQuit;
            break;
        case A::dropRetryQuit:
            retryQuit_ = nullptr;
            break;
        case A::callRetryQuit:
            if (retryQuit_) {
                auto retry = retryQuit_;
                retry();
            }
            break;
        case A::acknowledge:
            if (closures.acknowledgement)
                std::exchange(closures.acknowledgement, nullptr)();
            break;
        }
    }
}

void DirectUpdateEngine::sendNotesOf(const UpdateItem& item)
{
    if (sendNotes)
        sendNotes(UpdateNotes {item.version(), plainTextNotes(item.description, item.descriptionFormat)});
}

void DirectUpdateEngine::foundValidUpdate(const UpdateItem& item)
{
    sendNotesOf(item);
    handle(UpdateDriverInput::withVersion(Input::foundValidUpdate, item.version()));
}

void DirectUpdateEngine::didNotFindUpdate()
{
    handle(UpdateDriverInput::of(Input::noUpdateFound));
}

void DirectUpdateEngine::didAbort(const std::string& domain, int code)
{
    handle(UpdateDriverInput::withError(Input::aborted, domain, code));
}

void DirectUpdateEngine::willInstallOnQuit(const UpdateItem& item, Closure immediateInstall)
{
    sendNotesOf(item);
    // The braces follow the field order of Closures: reply, acknowledgement, immediateInstall,
    // retryQuit.
    handle(UpdateDriverInput::withVersion(Input::willInstallOnQuit, item.version()), {{}, {}, std::move(immediateInstall), {}});
}

void DirectUpdateEngine::didFinishUpdateCycle()
{
    handle(UpdateDriverInput::of(Input::cycleFinished));
}

void DirectUpdateEngine::showUpdateFound(const UpdateItem& item, UpdateDriverStage stage, Reply reply)
{
    sendNotesOf(item);
    handle(UpdateDriverInput::updateFound(stage, item.version(), item.informationOnly), {std::move(reply), {}, {}, {}});
}

void DirectUpdateEngine::showUpdaterError(const std::string& domain, int code, Closure acknowledgement)
{
    handle(UpdateDriverInput::withError(Input::errorShown, domain, code), {{}, std::move(acknowledgement), {}, {}});
}

} // namespace tavro
