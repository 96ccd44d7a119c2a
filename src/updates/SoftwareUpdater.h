// Our updater. A check reads the feed, and for a newer build asks the driver;
// once told to install it downloads the archive into the private staging
// folder inside the program's own install folder, checks length, digest and
// signature and unpacks it on a worker thread, and only then tells the driver
// the update waits to be installed on quit. Quitting moves the staged files
// in; "install now" quits the program and starts the new copy. Anything that
// fails on the way leaves nothing staged, and a copy outside a folder of its
// own (InstallFolder.h) never stages anything. Its settings (feed address,
// release key, automatic checks, last check) live in the user defaults, with
// built-in values.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "updates/InstallFolder.h"
#include "updates/UpdateDownloader.h"
#include "updates/UpdateItem.h"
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
        InstallFolder location;
        std::string installedBuild;
        std::shared_ptr<UserDefaults> defaults;
        DateSupplier now = [] { return std::chrono::system_clock::now(); };
        // Quits the program for "install now"; the quit path then installs.
        std::function<void()> requestQuit;
        // Only tests: the certificate authorities of their own server.
        GRef<GTlsDatabase> trust;
        // An archive the feed announces larger is not downloaded, and one
        // that unpacks to more is refused.
        std::uint64_t archiveLimit = std::uint64_t(512) << 20;
        std::uint64_t unpackedLimit = std::uint64_t(2) << 30;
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

    // The quit path: moves a staged update in. Gives the program to start in
    // this one's place when the person asked to install now.
    std::optional<std::filesystem::path> installOnQuit();

private:
    Task<void> check();
    Task<void> downloadAndStage(UpdateItem);
    void fail(int code, const std::string& why, bool staging);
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
