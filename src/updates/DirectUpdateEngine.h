// The driver of our updater on the direct channel, and the update model's
// engine. It draws nothing: it answers the updater's questions itself (every
// real update is downloaded, a finished one waits for "Update Now" or the
// quit) and reports what the person should see to the model as events. Which
// question gets which answer is `UpdateDriverLogic`'s; the engine keeps the
// updater's closures and carries out the logic's actions on them.
//
// The order of the callbacks, as the updater makes them:
//   check (background, also the person's):
//     1. foundValidUpdate(item)                      -> found
//        or didNotFindUpdate, then didFinishUpdateCycle -> none; cycle over
//        or didAbort(domain, code), then didFinishUpdateCycle -> the failure
//     2. showUpdateFound(item, notDownloaded, reply)  -> found; reply install
//        (information only: none; reply dismiss, then didFinishUpdateCycle)
//     3. the archive is downloaded, verified and unpacked into staging:
//        willInstallOnQuit(item, immediateInstall)    -> staged; the session
//        stays open until the quit
//        or showUpdaterError(domain, code, ack)       -> the failure; the
//        acknowledgement ends the cycle: didFinishUpdateCycle
//   "Update Now": installRequested calls immediateInstall, which quits the
//     program; the quit path moves the staged copy in and starts it.
//   Every callback reaches the engine on the main thread, sends its notes
//   first (where it carries an item), then the logic's events, then its
//   actions. The session-in-progress flag falls only after the cycle's end
//   has been handled.
#pragma once

#include "platform/Scheduler.h"
#include "updates/SoftwareUpdater.h"
#include "updates/UpdateDriverLogic.h"
#include "updates/UpdateEngine.h"
#include "updates/UpdaterDriver.h"

#include <sigc++/connection.h>

#include <memory>

namespace tavro {

class DirectUpdateEngine final : public UpdateEngine, public UpdaterDriver {
public:
    static constexpr Duration activationCheckInterval = std::chrono::hours(1);

    DirectUpdateEngine(SoftwareUpdater::Options, ScheduleFunction);
    ~DirectUpdateEngine() override;

    // UpdateEngine
    void start() override;
    void check() override;
    void installNow() override;
    bool hasUpdater() const override { return updater_ != nullptr; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool) override;

    // Each time the program becomes active: a background check when the last
    // one is an hour old or more.
    void checkOnActivation();
    // The quit path: installs a staged update; gives the program to start
    // when the person asked to install now.
    std::optional<std::filesystem::path> installOnQuit();

    struct Closures {
        Reply reply;
        Closure acknowledgement;
        Closure immediateInstall;
        Closure retryQuit;
    };
    void handle(const UpdateDriverInput&, Closures = {});

    const UpdateDriverLogic& logic() const { return logic_; }
    SoftwareUpdater* updater() const { return updater_.get(); }

    // UpdaterDriver
    void foundValidUpdate(const UpdateItem&) override;
    void didNotFindUpdate() override;
    void didAbort(const std::string& domain, int code) override;
    void willInstallOnQuit(const UpdateItem&, Closure immediateInstall) override;
    void didFinishUpdateCycle() override;
    void showUpdateFound(const UpdateItem&, UpdateDriverStage, Reply) override;
    void showUpdaterError(const std::string& domain, int code, Closure acknowledgement) override;

private:
    void sendNotesOf(const UpdateItem&);
    void sessionEnded();

    SoftwareUpdater::Options options_;
    ScheduleFunction schedule_;
    std::unique_ptr<SoftwareUpdater> updater_;
    UpdateDriverLogic logic_;
    Closure immediateInstall_;
    Reply keptReply_;
    Closure retryQuit_;
    bool checkWaiting_ = false;
    sigc::connection sessionObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavro
