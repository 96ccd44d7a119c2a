// The one observable update state of the program. It turns the events of the
// update engine and the person's two requests (check now, install now) into
// one `UpdatePhase`, keeps the notes of the last update found, and runs the
// two timers: the expiry of a passing message and the wait for an install to
// begin. The main menu, the sidebar's update row and the settings read it;
// nothing else changes the phase.
#pragma once

#include "platform/ObservedField.h"
#include "platform/Scheduler.h"
#include "updates/UpdateEngine.h"
#include "updates/UpdatePhase.h"

#include <sigc++/signal.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tavro {

class UpdateModel : public std::enable_shared_from_this<UpdateModel> {
public:
    static constexpr Duration failedNoteDuration = std::chrono::seconds(4);
    static constexpr Duration upToDateNoteDuration = std::chrono::seconds(4);
    static constexpr Duration cannotUpdateHereNoteDuration = std::chrono::seconds(6);
    static constexpr Duration installWait = std::chrono::seconds(10);

    // The engine's callbacks hold the model weakly, so it lives in a
    // shared_ptr. Without an engine (the test host) every check fails.
    static std::shared_ptr<UpdateModel> make(UpdateChannel, std::shared_ptr<UpdateEngine>, ScheduleFunction);

    UpdateModel(const UpdateModel&) = delete;
    UpdateModel& operator=(const UpdateModel&) = delete;
    ~UpdateModel();

    UpdateChannel channel() const { return channel_; }
    UpdateEngine* engine() const { return engine_.get(); }

    // Once, at the end of launching; a second call does nothing.
    void start();
    void checkNow();
    void installNow();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool);
    sigc::signal<void()> automaticallyChecksChanged;

    ObservedField<UpdatePhase, UpdateModel> phase;
    ObservedField<std::optional<UpdateNotes>, UpdateModel> foundNotes;

    void apply(const UpdateEvent&);
    void receiveNotes(const UpdateNotes&);

private:
    UpdateModel(UpdateChannel, std::shared_ptr<UpdateEngine>, ScheduleFunction);
    void connectEngine();

    const UpdateChannel channel_;
    const std::shared_ptr<UpdateEngine> engine_;
    const ScheduleFunction schedule_;
    CancelFunction cancelNote_;
    CancelFunction cancelInstallWait_;
    bool hasStarted_ = false;
};

} // namespace tavro
