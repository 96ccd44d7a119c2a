// Where a download's bytes live from the engine's first write until the file
// sits in the Downloads folder: the private staging folder, the origin
// attributes, the exclusive rename under a free name, the copy through a
// placeholder when the Downloads folder is on another file system, and the
// store's real and test collaborators.
#include "store/DownloadStore.h"

#include "platform/FileOpener.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Task.h"
#include "platform/Text.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace tavro {

struct DownloadStore::MoveJob {
    std::filesystem::path stagedFile;
    std::string fileName;
    // Written by the thread, read after it was joined.
    DownloadMover::Result result;
    std::thread thread;
};

namespace {

constexpr const char* keptFolderSuffix = ".kept";

bool isFolder(const std::filesystem::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the folder with mode 0700; an existing one counts only when it is a
// real folder of this user (lstat: a link there is refused).
bool makePrivateFolder(const std::filesystem::path& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

std::optional<std::filesystem::path> madeFolder(const std::filesystem::path& folder)
{
    if (!isFolder(folder))
        g_mkdir_with_parents(folder.c_str(), 0755);
    if (!isFolder(folder)) {
        tabsLog().error("There is no Downloads folder at {}", folder.string());
        return std::nullopt;
    }
    return folder;
}

void writeOrigin(const std::filesystem::path& file, const DownloadStore::QuarantineProperties& properties)
{
    int error = DownloadMover::writeAttributes(file, properties);
    // A file system without user attributes simply keeps no origin.
    if (error != 0 && error != ENOTSUP)
        tabsLog().error("Quarantining a download failed: {}", std::strerror(error));
}

void removeFolderQuietly(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

// Here beside the copies it waits for.
DownloadStore::~DownloadStore()
{
    for (auto& [id, flush] : progressFlushes_) {
        if (flush)
            flush();
    }
    // A copy still running finishes: its bytes are a finished download.
    for (auto& [id, job] : moves_) {
        if (job->thread.joinable())
            job->thread.join();
        if (job->result.succeeded())
            removeFolderQuietly(stagingFolder(id));
        else
            keepStagedFile(id, job->stagedFile);
    }
    for (auto& [id, staged] : stagedFiles_) {
        if (!moves_.contains(id))
            removeFolderQuietly(stagingFolder(id));
    }
    if (scratchFolder_)
        removeFolderQuietly(*scratchFolder_);
}

DownloadStore::Collaborators DownloadStore::Collaborators::standard()
{
    Collaborators collaborators;
    collaborators.directory = [] { return madeFolder(downloadsDirectory()); };
    collaborators.stagingRoot = downloadStagingDirectory();
    // A file that could run as a program is shown in its folder, not opened.
    collaborators.revealFile = [](const std::filesystem::path& file) { FileOpener::reveal(file); };
    collaborators.openFile = [](const std::filesystem::path& file) { FileOpener::open(file); };
    collaborators.rename = DownloadMover::exclusiveRename;
    collaborators.writeQuarantine = writeOrigin;
    collaborators.progressTimer = scheduleOnMainLoop;
    collaborators.now = [] { return std::chrono::system_clock::now(); };
    return collaborators;
}

std::shared_ptr<DownloadStore> DownloadStore::forTesting()
{
    auto scratch = std::filesystem::path(g_get_tmp_dir()) / ("TavroDownloads-" + Uuid::random().string());
    bool made = makePrivateFolder(scratch);
    auto collaborators = Collaborators::standard();
    collaborators.directory = [scratch]() -> std::optional<std::filesystem::path> {
        return madeFolder(scratch / "Downloads");
    };
    collaborators.stagingRoot = scratch / "Downloads-in-progress";
    collaborators.revealFile = [](const std::filesystem::path&) { };
    collaborators.openFile = [](const std::filesystem::path&) { };
    auto store = make(std::move(collaborators));
    if (made)
        store->scratchFolder_ = scratch;
    return store;
}

std::optional<std::filesystem::path> DownloadStore::stagingDestination(const Uuid& id, const std::string& suggestedName)
{
    const Item* found = item(id);
    if (!found || !found->state.isInProgress())
        return std::nullopt;
    auto downloads = collaborators_.directory ? collaborators_.directory() : std::nullopt;
    if (!downloads || !isFolder(*downloads))
        return std::nullopt;
    // Never a shared temporary folder: another user could place a link
    // where the engine writes.
    if (!ensurePrivateDirectory(collaborators_.stagingRoot) || !makePrivateFolder(stagingFolder(id)))
        return std::nullopt;
    auto name = downloadFileName(suggestedName);
    auto list = items.get();
    for (auto& each : list) {
        if (each.id == id)
            each.filename = name;
    }
    changeItems(std::move(list));
    auto staged = stagingFolder(id) / name;
    stagedFiles_[id] = staged;
    return staged;
}

void DownloadStore::finish(const Uuid& id)
{
    const Item* found = item(id);
    if (!found || !found->state.isInProgress() || isFinishing(id))
        return;
    auto staged = stagedFiles_.find(id);
    struct stat info {};
    // An engine that reports a finish without a file it wrote has nothing to
    // show: that is a failure, never a finished row without a file.
    if (staged == stagedFiles_.end() || lstat(staged->second.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(id, "The downloaded file could not be found.");
        return;
    }
    auto stagedFile = staged->second;

    writeOriginOf(id, stagedFile);

    auto fileName = found->filename;
    auto downloads = collaborators_.directory ? collaborators_.directory() : std::nullopt;
    if (!downloads) {
        handleMoveResult(id, fileName, DownloadMover::Result::failedWith({ DownloadMover::Failure::Kind::failed, ENOENT }));
        return;
    }
    auto result = DownloadMover::placeUnderFreeName(stagedFile, *downloads, fileName, collaborators_.rename);
    if (!result.succeeded() && result.failure.kind == DownloadMover::Failure::Kind::crossesVolumes) {
        startMoveByCopy(id, stagedFile, *downloads);
        return;
    }
    handleMoveResult(id, fileName, result);
}

void DownloadStore::writeOriginOf(const Uuid& id, const std::filesystem::path& file)
{
    // The engine marks the file with the whole address it came from, query
    // and credentials included, which may hold a token or a password: what
    // we write replaces it, also when we have nothing to say.
    if (!collaborators_.writeQuarantine)
        return;
    const Item* found = item(id);
    auto source = sourceURLs_.find(id);
    auto scheme = pageSchemes_.find(id);
    auto properties = quarantineProperties(
        source == sourceURLs_.end() ? std::nullopt : std::optional<Url>(source->second),
        found ? found->sourceHost : std::nullopt,
        scheme == pageSchemes_.end() ? std::nullopt : std::optional<std::string>(scheme->second));
    collaborators_.writeQuarantine(file, properties);
}

void DownloadStore::startMoveByCopy(const Uuid& id, const std::filesystem::path& stagedFile,
    const std::filesystem::path& downloads)
{
    auto job = std::make_shared<MoveJob>();
    job->stagedFile = stagedFile;
    job->fileName = item(id)->filename;
    moves_[id] = job;

    struct Arrival {
        std::weak_ptr<DownloadStore> store;
        Uuid id;
    };
    auto* arrival = new Arrival { weak_from_this(), id };
    // The thread gets plain values only; the store learns of the end on the
    // main loop and only if it still exists.
    job->thread = std::thread([job = job.get(), id, stagedFile, downloads, arrival] {
        job->result = DownloadMover::moveByCopy(id, stagedFile, downloads, job->fileName);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* arrived = static_cast<Arrival*>(data);
                if (auto store = arrived->store.lock())
                    store->completeMove(arrived->id);
                return G_SOURCE_REMOVE;
            },
            arrival, [](gpointer data) { delete static_cast<Arrival*>(data); });
    });
}

void DownloadStore::completeMove(const Uuid& id)
{
    auto found = moves_.find(id);
    if (found == moves_.end())
        return;
    auto job = found->second;
    if (job->thread.joinable())
        job->thread.join();
    moves_.erase(found);
    handleMoveResult(id, job->fileName, job->result);
}

void DownloadStore::finishMovesNow()
{
    std::vector<Uuid> running;
    for (const auto& [id, job] : moves_)
        running.push_back(id);
    for (const auto& id : running)
        completeMove(id);
}

void DownloadStore::handleMoveResult(const Uuid& id, const std::string& fileName, const DownloadMover::Result& result)
{
    if (result.succeeded()) {
        // The engine's own mark is written on another thread and may land on
        // the staged file after ours did; once the file has left the staging
        // folder nothing of the engine's reaches it, so ours is written again.
        writeOriginOf(id, *result.file);
        markFinished(id, result.file);
        // Also for a row removed while its copy ran.
        removeStagingFolder(id);
        forget(id);
        return;
    }
    std::string message;
    switch (result.failure.kind) {
    case DownloadMover::Failure::Kind::crossesVolumes:
        message = "The file could not be moved to your Downloads folder.";
        break;
    case DownloadMover::Failure::Kind::noFreeName:
        message = "There is no free name for \u201c" + fileName + "\u201d in your Downloads folder.";
        break;
    case DownloadMover::Failure::Kind::failed:
        message = "The file could not be moved to your Downloads folder (" + std::string(std::strerror(result.failure.error)) + ").";
        break;
    }
    // The bytes are a finished download: they stay, and the row says where.
    if (auto staged = stagedFiles_.find(id); staged != stagedFiles_.end()) {
        if (auto kept = keepStagedFile(id, staged->second))
            message += " The downloaded file was kept in \u201c" + kept->string() + "\u201d.";
    }
    fail(id, message, StagedBytes::keep);
    forget(id);
}

std::optional<std::filesystem::path> DownloadStore::keepStagedFile(const Uuid& id, const std::filesystem::path& stagedFile)
{
    auto kept = collaborators_.stagingRoot / (id.string() + keptFolderSuffix);
    int error = DownloadMover::exclusiveRename(stagingFolder(id), kept);
    if (error != 0) {
        tabsLog().error("Could not keep the unplaced download {}: {}", stagedFile.string(), std::strerror(error));
        return stagedFile;
    }
    return kept / stagedFile.filename();
}

void DownloadStore::removeStagingFolder(const Uuid& id)
{
    removeFolderInBackground(stagingFolder(id));
}

void DownloadStore::removeFolderInBackground(std::filesystem::path folder)
{
    // Right after a large download the file system is busy writing its
    // bytes out, and removing even an empty folder waits for that (40 ms
    // and more for 512 MB); a cancelled download's partial file takes
    // longer still to free. Nobody waits for the folder to go: the launch
    // sweep takes what a quit leaves.
    spawn([folder = std::move(folder)]() -> Task<void> {
        // Named: g++ 12 destroys a temporary awaited in place twice.
        auto removing = runOnWorker([folder] { removeFolderQuietly(folder); });
        co_await std::move(removing);
    });
}

std::optional<std::string> DownloadStore::pageScheme(const std::optional<std::string>& sourceHost,
    const std::vector<std::optional<Url>>& candidates)
{
    if (!sourceHost)
        return std::nullopt;
    auto host = lowercasedText(*sourceHost);
    if (host.empty())
        return std::nullopt;
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        auto candidateHost = candidate->decodedHost();
        if (candidateHost && lowercasedText(*candidateHost) == host) {
            if (candidate->scheme().empty())
                return std::nullopt;
            return asciiLowercased(candidate->scheme());
        }
    }
    return std::nullopt;
}

DownloadStore::QuarantineProperties DownloadStore::quarantineProperties(const std::optional<Url>& sourceURL,
    const std::optional<std::string>& sourceHost, const std::optional<std::string>& pageScheme)
{
    QuarantineProperties properties;
    if (sourceURL && sourceURL->isHTTPOrHTTPS()) {
        auto parts = sourceURL->components();
        parts.user.reset();
        parts.password.reset();
        parts.query.reset();
        parts.fragment.reset();
        if (auto bare = Url::fromComponents(parts))
            properties[DownloadMover::originAttribute] = bare->string();
    }
    if (sourceHost && !sourceHost->empty() && pageScheme) {
        auto scheme = asciiLowercased(*pageScheme);
        if (scheme == "http" || scheme == "https") {
            Url::Components parts;
            parts.scheme = scheme;
            parts.host = *sourceHost;
            parts.path = "/";
            if (auto origin = Url::fromComponents(parts))
                properties[DownloadMover::referrerAttribute] = origin->string();
        }
    }
    return properties;
}

} // namespace tavro
