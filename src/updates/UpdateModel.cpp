/*
 * Feeds engine events and the person's requests through UpdatePhase::applying and publishes the
 * result in `phase`. Both routes meet in apply, which also starts and cancels the timers, so a
 * phase change and its timer stay together. The engine callbacks and the timers hold weak
 * pointers, so none of them keeps the model alive or acts on it after it is gone.
 */
#include "updates/UpdateModel.h"

namespace tavro {

std::shared_ptr<UpdateModel> UpdateModel::make(UpdateChannel channel, std::shared_ptr<UpdateEngine> engine,
                                               ScheduleFunction schedule)
{
    std::shared_ptr<UpdateModel> model(new UpdateModel(channel, std::move(engine), std::move(schedule)));
    // Done after construction because weak_from_this yields an empty pointer until a shared_ptr
    // owns the model.
    model->connectEngine();
    return model;
}

UpdateModel::UpdateModel(UpdateChannel channel, std::shared_ptr<UpdateEngine> engine, ScheduleFunction schedule)
    : phase(UpdatePhase::idle())
    , channel_(channel)
    , engine_(std::move(engine))
    , schedule_(std::move(schedule))
{
}

UpdateModel::~UpdateModel()
{
    if (cancelNote_)
        cancelNote_();
    if (cancelInstallWait_)
        cancelInstallWait_();
    // The engine is shared and may outlive the model, so its callbacks are taken back here.
    if (engine_) {
        engine_->send = nullptr;
        engine_->sendNotes = nullptr;
    }
}

void UpdateModel::connectEngine()
{
    if (!engine_)
        return;
    std::weak_ptr<UpdateModel> weak = weak_from_this();
    engine_->send = [weak](const UpdateEvent& event) {
        if (auto model = weak.lock())
            model->apply(event);
    };
    engine_->sendNotes = [weak](const UpdateNotes& notes) {
        if (auto model = weak.lock())
            model->receiveNotes(notes);
    };
}

void UpdateModel::start()
{
    if (hasStarted_)
        return;
    hasStarted_ = true;
    if (engine_)
        engine_->start();
}

void UpdateModel::apply(const UpdateEvent& event)
{
    UpdatePhase next = phase.get().applying(event);
    // An event that changes nothing must leave the timers alone. A repeated failure in the failed
    // phase, for example, does not extend the four seconds of the message.
    if (next == phase.get())
        return;
    phase.set(next);
    // A pending message expiry never outlives the phase it was made for.
    if (auto cancel = std::exchange(cancelNote_, nullptr))
        cancel();
    // installNow starts the wait before the engine reports installBegan, so cancelling it here
    // would leave the model in installing if the install never happened.
    if (next.kind == UpdatePhase::Kind::installing)
        return; // the install wait goes on
    if (auto cancel = std::exchange(cancelInstallWait_, nullptr))
        cancel();

    std::optional<Duration> noteDuration;
    if (next.kind == UpdatePhase::Kind::failed)
        noteDuration = next.failure == UpdateFailure::cannotUpdateHere ? cannotUpdateHereNoteDuration : failedNoteDuration;
    else if (next.kind == UpdatePhase::Kind::upToDate)
        noteDuration = upToDateNoteDuration;
    if (!noteDuration)
        return;
    std::weak_ptr<UpdateModel> weak = weak_from_this();
    cancelNote_ = schedule_(*noteDuration, [weak] {
        auto model = weak.lock();
        if (!model)
            return;
        // Cleared before apply, which would otherwise cancel the timer that is just firing.
        model->cancelNote_ = nullptr;
        model->apply(UpdateEvent::of(UpdateEvent::Kind::noteExpired));
    });
}

void UpdateModel::checkNow()
{
    // On the store channel a request changes no phase and does not reach the engine.
    if (channel_ == UpdateChannel::store)
        return;
    auto kind = phase.get().kind;
    if (kind == UpdatePhase::Kind::checking || kind == UpdatePhase::Kind::downloading) {
        // The running check becomes the person's, so its outcome shows.
        apply(UpdateEvent::of(UpdateEvent::Kind::personAsked));
        return;
    }
    if (kind == UpdatePhase::Kind::ready || kind == UpdatePhase::Kind::installing)
        return;
    // The phase moves to checking before the engine is called, so an outcome reported inside
    // check() finds a phase that accepts it. Without an engine the same step makes the failure
    // visible: checking(true) followed by failed gives the failed phase, whereas from idle the
    // failure would be dropped.
    apply(UpdateEvent::checkBegan(true));
    if (!engine_)
        apply(UpdateEvent::failedWith(UpdateFailure::failed));
    else
        engine_->check();
}

void UpdateModel::installNow()
{
    if (phase.get().kind != UpdatePhase::Kind::ready || !engine_)
        return;
    // If an earlier request left the phase at ready, its wait may still be running. It is replaced
    // so that the ten seconds count from the latest request.
    if (auto cancel = std::exchange(cancelInstallWait_, nullptr))
        cancel();
    std::weak_ptr<UpdateModel> weak = weak_from_this();
    cancelInstallWait_ = schedule_(installWait, [weak] {
        auto model = weak.lock();
        if (!model)
            return;
        model->cancelInstallWait_ = nullptr;
        // When the engine did not report installBegan, or the update was withdrawn, there is no
        // installing phase to undo.
        if (model->phase.get().kind == UpdatePhase::Kind::installing)
            model->apply(UpdateEvent::of(UpdateEvent::Kind::installDidNotHappen));
    });
    // The engine reports installBegan inside this call, so the phase is
    // installing while the wait runs; a real install quits the program first.
    engine_->installNow();
}

bool UpdateModel::automaticallyChecksForUpdates() const
{
    return engine_ && engine_->hasUpdater() && engine_->automaticallyChecksForUpdates();
}

void UpdateModel::setAutomaticallyChecksForUpdates(bool on)
{
    if (!engine_ || !engine_->hasUpdater())
        return;
    engine_->setAutomaticallyChecksForUpdates(on);
    // Emitted on each call that reaches the updater, even when the value is the same as before.
    automaticallyChecksChanged.emit();
}

void UpdateModel::receiveNotes(const UpdateNotes& notes)
{
    foundNotes.set(notes);
}

} // namespace tavro
