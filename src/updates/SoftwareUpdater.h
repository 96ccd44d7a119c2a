// Our updater. A check reads the feed, and for a newer build asks the driver;
// once told to install it downloads the archive into the private staging
// folder beside the installed copy, checks length, digest and signature,
// unpacks it and only then tells the driver the update waits to be installed
// on quit. Quitting swaps the staged copy in; "install now" quits the program
// and starts the new copy. Anything that fails on the way leaves nothing
// staged. Its settings (feed address, release key, automatic checks, last
// check) live in the user defaults, with built-in values.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "updates/UpdateDownloader.h"
#include "updates/UpdateItem.h"
#include "updates/UpdateLocation.h"
#include "updates/UpdaterDriver.h"

#include <sigc++/signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavro {

class SoftwareUpdater {
public:
    static constexpr const char* feedAddressKey = "updates.feedAddress";
    static constexpr const char* publicKeyKey = "updates.publicKey";
    static constexpr const char* automaticallyChecksKey = "updates.automaticallyChecks";
    static constexpr const char* lastCheckDateKey = "updates.lastCheckDate";
    static const char* const builtInFeedAddress;
    static const char* const builtInPublicKey;

    // Error codes in `UpdateDriverLogic::errorDomain`.
    enum ErrorCode {
        cannotUpdateHere = UpdateDriverLogic::cannotUpdateHereErrorCode,
        feedUnreachable = 2001,
        feedUnreadable = 2002,
        downloadFailed = 2003,
        notVerified = 2004,
        notUnpacked = 2005,
    };

    struct Options {
        UpdateLocation location;
        std::string installedBuild;
        std::shared_ptr<UserDefaults> defaults;
        DateSupplier now = [] { return std::chrono::system_clock::now(); };
        // Quits the program for "install now"; the quit path then installs.
        std::function<void()> requestQuit;
        // Only tests: the certificate authorities of their own server.
        GRef<GTlsDatabase> trust;
    };

    SoftwareUpdater(Options, UpdaterDriver&);
    ~SoftwareUpdater();
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;

    // Starts a check unless a session is running (then does nothing).
    void checkInBackground();

    bool sessionInProgress() const { return sessionInProgress_; }
    sigc::signal<void(bool)> sessionInProgressChanged;

    std::optional<Date> lastCheckDate() const;
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool);

    // The quit path: swaps a staged update in. Gives the program to start in
    // this one's place when the person asked to install now.
    std::optional<std::filesystem::path> installOnQuit();

private:
    Task<void> check();
    Task<void> downloadAndStage(UpdateItem);
    void fail(int code, const std::string& why);
    void setSessionInProgress(bool);
    void finishCycle();

    Options options_;
    UpdaterDriver& driver_; // not owned: the driver owns the updater
    UpdateDownloader downloader_;
    CancellationSource cancellation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool sessionInProgress_ = false;
    std::optional<UpdateItem> staged_;
    bool relaunchAfterInstall_ = false;
};

} // namespace tavro
