/*
 * Takes an update from the feed to the installed program, one session at a time.
 * checkInBackground() opens the session and spawns check(), which offers a newer item to the
 * driver; the driver's choice either ends the cycle or spawns downloadAndStage(). That leaves a
 * verified, unpacked copy in the staging folder and its item in staged_, which installOnQuit()
 * later uses up. Paths that stop early end in finishCycle(), at once or when the driver calls
 * back, while a staged update keeps the session open so that no new check can disturb it.
 */
#include "updates/SoftwareUpdater.h"

#include "platform/Logger.h"
#include "updates/UpdateArchive.h"
#include "updates/UpdateVerifier.h"

namespace tavro {

namespace {
const Logger& updatesLog()
{
    static const Logger log("Updates");
    return log;
}
} // namespace

// The release feed and the public half of the release key. Both can be
// replaced in the settings (a mirror, a rotated key); the secret half never
// leaves the release machine.
const char* const SoftwareUpdater::builtInFeedAddress = "https://updates.tavro.app/linux/feed.json";
const char* const SoftwareUpdater::builtInPublicKey = "ke3Zs1pWRA2cB4aw7Cq9LhvqJ5v5Yqzv8Sg1cBUmmc8=";

// The trust settings are read from options_ because the parameter has been moved from by then;
// options_ must therefore stay declared before downloader_.
SoftwareUpdater::SoftwareUpdater(Options options, UpdaterDriver& driver)
    : options_(std::move(options))
    , driver_(driver)
    , downloader_(options_.trust)
{
}

SoftwareUpdater::~SoftwareUpdater()
{
    *alive_ = false;
    cancellation_.cancel();
}

// The date is stored as a number of seconds since the epoch, the form checkInBackground() writes;
// both must change together.
std::optional<Date> SoftwareUpdater::lastCheckDate() const
{
    const auto* value = options_.defaults->find(lastCheckDateKey);
    if (!value || !value->is_number())
        return std::nullopt;
    auto seconds = std::chrono::duration<double>(value->get<double>());
    return Date(std::chrono::duration_cast<Date::duration>(seconds));
}

bool SoftwareUpdater::automaticallyChecks() const
{
    const auto* value = options_.defaults->find(automaticallyChecksKey);
    // Checks are on unless a boolean false is stored; a missing value or one of another type
    // counts as on.
    return !value || !value->is_boolean() || value->get<bool>();
}

void SoftwareUpdater::setAutomaticallyChecks(bool on)
{
    options_.defaults->set(automaticallyChecksKey, on);
}

void SoftwareUpdater::setSessionInProgress(bool inProgress)
{
    if (sessionInProgress_ == inProgress)
        return;
    // Set before the signal goes out, so a listener that asks sees the new state.
    sessionInProgress_ = inProgress;
    sessionInProgressChanged.emit(inProgress);
}

// The driver is told while the session still counts as open, so a check started from inside that
// call returns at once. Any path that skips this function leaves later checks blocked.
void SoftwareUpdater::finishCycle()
{
    driver_.didFinishUpdateCycle();
    setSessionInProgress(false);
}

void SoftwareUpdater::checkInBackground()
{
    if (sessionInProgress_)
        return;
    setSessionInProgress(true);
    auto seconds = std::chrono::duration<double>(options_.now().time_since_epoch()).count();
    // Written before the feed is fetched, so a check that fails also counts as the last one.
    options_.defaults->set(lastCheckDateKey, seconds);
    spawn(check(), cancellation_);
}

Task<void> SoftwareUpdater::check()
{
    std::string address = options_.defaults->stringForKey(feedAddressKey).value_or(builtInFeedAddress);
    auto feed = co_await downloader_.fetchText(address);
    if (feed.error) {
        updatesLog().error("The update feed could not be read: {}", *feed.error);
        driver_.didAbort(UpdateDriverLogic::errorDomain, feedUnreachable);
        finishCycle();
        co_return;
    }
    auto item = parseUpdateFeed(feed.body);
    if (!item) {
        driver_.didAbort(UpdateDriverLogic::errorDomain, feedUnreadable);
        finishCycle();
        co_return;
    }
    if (!isNewerBuild(item->build, options_.installedBuild)) {
        driver_.didNotFindUpdate();
        finishCycle();
        co_return;
    }
    driver_.foundValidUpdate(*item);
    // The driver may answer long after check() has returned, so the callback holds its own copy of
    // the item and a weak pointer that tells it whether this object still exists.
    std::weak_ptr<bool> alive = alive_;
    UpdateItem found = *item;
    driver_.showUpdateFound(found, UpdateDriverStage::notDownloaded, [this, alive, found](UpdateDriverChoice choice) {
        if (!alive.lock())
            return;
        if (choice == UpdateDriverChoice::install && !found.informationOnly)
            spawn(downloadAndStage(found), cancellation_);
        else
            finishCycle();
    });
}

// `staging` is true only from callers that got past prepareStagingFolder(): a failed download
// passes true, a refused folder false. The cycle ends when the driver calls back, not when this
// returns.
void SoftwareUpdater::fail(int code, const std::string& why, bool staging)
{
    updatesLog().error("The update was refused: {}", why);
    // The staging folder is only removed once it is known to be ours.
    if (staging)
        removeStagingFolder(options_.location);
    std::weak_ptr<bool> alive = alive_;
    driver_.showUpdaterError(UpdateDriverLogic::errorDomain, code, [this, alive] {
        if (alive.lock())
            finishCycle();
    });
}

Task<void> SoftwareUpdater::downloadAndStage(UpdateItem item)
{
    // Forgotten first because preparing the staging folder empties it; otherwise installOnQuit()
    // could try to install a copy that is gone.
    staged_.reset();
    const InstallFolder location = options_.location;
    if (auto own = checkOwnFolder(location); own.problem) {
        fail(cannotUpdateHere, "this copy cannot replace itself: " + *own.problem, false);
        co_return;
    }
    // Judged by the length the feed states, before anything is created or fetched; a length equal
    // to the limit passes.
    if (item.length > options_.archiveLimit) {
        fail(downloadFailed, "the archive is larger than an update may be", false);
        co_return;
    }
    if (auto why = prepareStagingFolder(location)) {
        fail(cannotUpdateHere, *why, false);
        co_return;
    }
    if (auto why = co_await downloader_.fetchFile(item.archiveAddress, location.stagedArchive(), item.length)) {
        fail(downloadFailed, *why, true);
        co_return;
    }
    // Nothing of the archive is read (not even its list of entries) before
    // the release key's signature says it is ours. Reading and unpacking
    // take long: a worker does both, with plain copies of what it needs.
    struct Refusal {
        int code;
        std::string why;
    };
    std::string key = options_.defaults->stringForKey(publicKeyKey).value_or(builtInPublicKey);
    auto staging = runOnWorker([location, item, key, unpackedLimit = options_.unpackedLimit]() -> std::optional<Refusal> {
        if (auto why = verifyUpdateArchive(location.stagedArchive(), item, key))
            return Refusal {notVerified, *why};
        if (auto why = extractUpdateArchive(location.stagedArchive(), location.stagedCopy(), unpackedLimit))
            return Refusal {notUnpacked, *why};
        // The archive is no longer needed once unpacked. Failing to remove it does not refuse the
        // update.
        std::error_code ignored;
        std::filesystem::remove(location.stagedArchive(), ignored);
        if (auto why = checkStagedCopy(location))
            return Refusal {notUnpacked, *why};
        return std::nullopt;
    });
    if (auto refusal = co_await std::move(staging)) {
        fail(refusal->code, refusal->why, true);
        co_return;
    }
    staged_ = item;
    // The session stays open while the update waits for the quit.
    std::weak_ptr<bool> alive = alive_;
    // Calling back only asks for the quit and notes that a relaunch is wanted; the files are moved
    // in installOnQuit(). If the person quits without it, the update is installed but no program
    // path is returned.
    driver_.willInstallOnQuit(item, [this, alive] {
        if (!alive.lock())
            return;
        relaunchAfterInstall_ = true;
        if (options_.requestQuit)
            options_.requestQuit();
    });
}

std::optional<std::filesystem::path> SoftwareUpdater::installOnQuit()
{
    if (!staged_)
        return std::nullopt;
    // Emptied before the attempt, so a second call does nothing, even after a failed install.
    auto item = std::exchange(staged_, std::nullopt);
    if (auto why = installStagedCopy(options_.location, item->version())) {
        updatesLog().error("The update to {} was not installed: {}", item->displayVersion, *why);
        return std::nullopt;
    }
    updatesLog().notice("Installed the update to {} ({}).", item->displayVersion, item->build);
    if (!relaunchAfterInstall_)
        return std::nullopt;
    return options_.location.program();
}

} // namespace tavro
