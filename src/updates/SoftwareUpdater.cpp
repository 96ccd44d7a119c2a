#include "updates/SoftwareUpdater.h"

#include "platform/Logger.h"
#include "updates/UpdateArchive.h"
#include "updates/UpdateVerifier.h"

#include <sys/stat.h>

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
    sessionInProgress_ = inProgress;
    sessionInProgressChanged.emit(inProgress);
}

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

void SoftwareUpdater::fail(int code, const std::string& why)
{
    updatesLog().error("The update was refused: {}", why);
    clearStagingFolder(options_.location);
    std::weak_ptr<bool> alive = alive_;
    driver_.showUpdaterError(UpdateDriverLogic::errorDomain, code, [this, alive] {
        if (alive.lock())
            finishCycle();
    });
}

Task<void> SoftwareUpdater::downloadAndStage(UpdateItem item)
{
    staged_.reset();
    if (updateChannelFor(options_.location) != UpdateChannel::direct) {
        fail(cannotUpdateHere, "this copy cannot replace itself");
        co_return;
    }
    if (auto why = prepareStagingFolder(options_.location)) {
        fail(cannotUpdateHere, *why);
        co_return;
    }
    const auto archive = options_.location.stagedArchive();
    if (auto why = co_await downloader_.fetchFile(item.archiveAddress, archive, item.length)) {
        fail(downloadFailed, *why);
        co_return;
    }
    std::string key = options_.defaults->stringForKey(publicKeyKey).value_or(builtInPublicKey);
    // Nothing of the archive is read (not even its list of entries) before
    // the release key's signature says it is ours.
    if (auto why = verifyUpdateArchive(archive, item, key)) {
        fail(notVerified, *why);
        co_return;
    }
    const auto copy = options_.location.stagedCopy();
    if (auto why = extractUpdateArchive(archive, copy)) {
        fail(notUnpacked, *why);
        co_return;
    }
    std::error_code ignored;
    std::filesystem::remove(archive, ignored);
    struct stat status {};
    auto program = copy / options_.location.executable;
    if (::lstat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !(status.st_mode & S_IXUSR)) {
        fail(notUnpacked, "the update holds no program");
        co_return;
    }
    staged_ = item;
    // The session stays open while the update waits for the quit.
    std::weak_ptr<bool> alive = alive_;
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
    auto item = std::exchange(staged_, std::nullopt);
    if (auto why = swapInStagedCopy(options_.location)) {
        updatesLog().error("The update to {} was not installed: {}", item->displayVersion, *why);
        return std::nullopt;
    }
    updatesLog().notice("Installed the update to {} ({}).", item->displayVersion, item->build);
    if (!relaunchAfterInstall_)
        return std::nullopt;
    return options_.location.prefix / options_.location.executable;
}

} // namespace tavro
