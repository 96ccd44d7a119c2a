// The download store's rows and their bookkeeping: taking over downloads,
// the engine's reports, progress coalescing, and the operations of the
// Library and the sidebar. Placement is in DownloadStore+Placement.cpp.
#include "store/DownloadStore.h"

#include "store/HostRules.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace tavro {

namespace {

constexpr auto progressFlushDelay = std::chrono::milliseconds(100);

// The last piece of the address's path, decoded, as a file name would be.
std::string lastPathComponent(const Url& address)
{
    // Trailing slashes go first, then everything up to the last remaining slash:
    // "/files/a%20b.zip/" gives "a b.zip". The size tests leave a bare "/" as it is. Decoding
    // comes last, so an encoded slash inside the name is not taken for a separator.
    std::string_view path = address.path();
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash != std::string_view::npos && path.size() > 1)
        path.remove_prefix(slash + 1);
    return percentDecoded(path);
}

} // namespace

std::shared_ptr<DownloadStore> DownloadStore::make(Collaborators collaborators)
{
    // The constructor is private, so std::make_shared could not call it. The store has to be owned
    // by a shared_ptr because queueProgress hands out weak_from_this().
    return std::shared_ptr<DownloadStore>(new DownloadStore(std::move(collaborators)));
}

DownloadStore::DownloadStore(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
    // These three are called without a test, so an empty one is replaced here. openFile and
    // revealFile may stay empty; their callers test them first.
    if (!collaborators_.now)
        collaborators_.now = [] { return std::chrono::system_clock::now(); };
    if (!collaborators_.progressTimer)
        collaborators_.progressTimer = scheduleOnMainLoop;
    if (!collaborators_.rename)
        collaborators_.rename = DownloadMover::exclusiveRename;
}

DownloadStore::Item* DownloadStore::item(const Uuid& id)
{
    // The pointer leads into the list that items holds. It must not be used after changeItems,
    // which replaces that list.
    return const_cast<Item*>(std::as_const(*this).item(id));
}

const DownloadStore::Item* DownloadStore::item(const Uuid& id) const
{
    const auto& list = items.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const Item& candidate) { return candidate.id == id; });
    return found == list.end() ? nullptr : &*found;
}

std::filesystem::path DownloadStore::stagingFolder(const Uuid& id) const
{
    return collaborators_.stagingRoot / id.string();
}

void DownloadStore::insertItem(Item added)
{
    auto list = items.get();
    list.insert(list.begin(), std::move(added));
    changeItems(std::move(list));
}

void DownloadStore::changeItems(std::vector<Item> list)
{
    // A copy, since set replaces the value that get refers to. Row changes go through this method
    // so that the counts, the overall progress and the revision follow the list; setting items
    // directly would leave them stale.
    auto previous = items.get();
    if (items.set(std::move(list)))
        itemsDidChange(previous);
}

void DownloadStore::itemsDidChange(const std::vector<Item>& previous)
{
    const auto& list = items.get();
    hasItems.set(!list.empty());

    std::vector<const Item*> active;
    for (const auto& each : list) {
        if (each.state.isInProgress())
            active.push_back(&each);
    }
    activeCount.set(int(active.size()));

    // The mean of the active rows' fractions, each download weighing the same whatever its size:
    // 0.5 and 0.25 give 0.375. One active row without a fraction makes the whole indeterminate,
    // and with no active row the value is none.
    std::optional<OverallProgress> overall;
    if (!active.empty()) {
        double sum = 0;
        bool known = true;
        for (const auto* each : active) {
            known = known && each->fractionCompleted.has_value();
            sum += each->fractionCompleted.value_or(0);
        }
        overall = known ? OverallProgress::of(sum / double(active.size())) : OverallProgress::indeterminate();
    }
    overallProgress.set(overall);

    // Rows are compared pairwise by id and state only, so a new fraction, size or file name alone
    // does not raise the revision, while an added, removed or reordered row does.
    bool sameRows = previous.size() == list.size()
        && std::equal(previous.begin(), previous.end(), list.begin(),
            [](const Item& a, const Item& b) { return a.id == b.id && a.state == b.state; });
    if (!sameRows)
        rowsRevision.set(rowsRevision.get() + 1);

    // Only a shorter list can have lost rows here, so growth skips the pruning; that also spares
    // the progress object track stores before its row exists. The progress objects of ended
    // downloads live until this point, because forget leaves them alone. set_intersection needs
    // both ranges sorted, which std::set guarantees.
    if (list.size() < previous.size()) {
        std::set<Uuid> remaining;
        for (const auto& each : list)
            remaining.insert(each.id);
        std::erase_if(progressByID_, [&](const auto& entry) { return !remaining.contains(entry.first); });
        std::set<Uuid> unseen;
        std::set_intersection(unseenFinishedIDs.get().begin(), unseenFinishedIDs.get().end(), remaining.begin(),
            remaining.end(), std::inserter(unseen, unseen.begin()));
        unseenFinishedIDs.set(std::move(unseen));
    }
}

Uuid DownloadStore::track(std::shared_ptr<DownloadHandle> handle, const Start& start)
{
    Item added;
    added.id = Uuid::random();
    added.filename = downloadFileName(start.requestURL ? lastPathComponent(*start.requestURL) : std::string());
    added.sourceHost = start.sourceHost;
    added.startedAt = collaborators_.now();
    // Copied now because the item is moved into the list below.
    const Uuid id = added.id;

    // The bookkeeping is filled before the row is inserted, so whoever reacts to the new row
    // already finds its handle and its progress object.
    handles_[id] = std::move(handle);
    if (start.requestURL)
        sourceURLs_[id] = *start.requestURL;
    if (auto scheme = pageScheme(start.sourceHost, start.pageAddresses))
        pageSchemes_[id] = *scheme;
    progressByID_[id] = std::make_shared<DownloadProgress>();
    if (start.savesVideo)
        savedVideoIDs_.insert(id);
    insertItem(std::move(added));
    return id;
}

Uuid DownloadStore::recordRefusedDownload(std::shared_ptr<DownloadHandle> handle, const std::string& suggestedName,
    const std::optional<std::string>& sourceHost, const std::string& message)
{
    Item added;
    added.id = Uuid::random();
    added.filename = downloadFileName(suggestedName);
    added.sourceHost = sourceHost;
    added.startedAt = collaborators_.now();
    const Uuid id = added.id;
    progressByID_[id] = std::make_shared<DownloadProgress>();
    // The row goes in as in progress first, because fail ignores a row that is missing or already
    // ended. The handle never enters handles_, so it is cancelled directly below.
    insertItem(std::move(added));
    fail(id, message);
    if (handle)
        handle->cancel([] { });
    return id;
}

std::optional<std::filesystem::path> DownloadStore::decideDestination(const Uuid& id, const Response& response,
    const std::string& suggestedName)
{
    // A download that is unknown or has ended gets no destination, which tells the engine to stop
    // it.
    const Item* found = item(id);
    if (!found || !found->state.isInProgress())
        return std::nullopt;
    // The response's address replaces the one from the request, so after a redirection the
    // recorded source is where the bytes really come from.
    if (response.url)
        sourceURLs_[id] = *response.url;
    if (savedVideoIDs_.contains(id)) {
        auto mimeType = response.mimeType ? std::optional<std::string_view>(*response.mimeType) : std::nullopt;
        // A refusal marks the row failed before returning none. When the engine then reports the
        // stopped download as an error, didFail finds the row no longer in progress and this
        // message stays.
        switch (savedVideoVerdict(mimeType, suggestedName, response.statusCode)) {
        case SavedVideoVerdict::streamed:
            fail(id, "This video is streamed in pieces, not served as one file, so Tavro can\u2019t save it.");
            return std::nullopt;
        case SavedVideoVerdict::notAVideo:
            fail(id, "Tavro couldn\u2019t find a video file at this address.");
            return std::nullopt;
        case SavedVideoVerdict::mediaFile:
            break;
        }
    }
    auto destination = stagingDestination(id, suggestedName);
    // Without a place to write, the engine is told to stop; the row says why
    // rather than blaming the site for the stop.
    if (!destination)
        fail(id, "The file could not be saved.");
    return destination;
}

void DownloadStore::queueProgress(const Uuid& id, std::optional<double> fraction, std::optional<int64_t> total)
{
    const Item* found = item(id);
    if (!found || !found->state.isInProgress())
        return;
    // Completion skips the timer. The waiting flush and its value are dropped first, or an older
    // fraction could be applied after the final one.
    if (fraction && *fraction >= 1) {
        dropScheduledFlush(id);
        pendingProgress_.erase(id);
        applyProgress(id, fraction, total);
        return;
    }
    // Each report overwrites the one before, and a single timer serves them all: reports at 0, 30
    // and 60 ms lead to one flush at about 100 ms, carrying the third.
    pendingProgress_[id] = { fraction, total };
    if (progressFlushes_.contains(id))
        return;
    // Engines report progress for every chunk; rows redraw at most ten
    // times a second, always with the latest value.
    std::weak_ptr<DownloadStore> weak = weak_from_this();
    // The callback holds the store weakly, so a waiting timer neither keeps it alive nor touches
    // it once it is gone.
    progressFlushes_[id] = collaborators_.progressTimer(progressFlushDelay, [weak, id] {
        if (auto store = weak.lock())
            store->flushProgress(id);
    });
}

void DownloadStore::flushProgress(const Uuid& id)
{
    // Erased first, so that the next report can schedule a new flush; queueProgress schedules none
    // while an entry is present.
    progressFlushes_.erase(id);
    auto pending = pendingProgress_.find(id);
    if (pending == pendingProgress_.end())
        return;
    auto value = pending->second;
    pendingProgress_.erase(pending);
    applyProgress(id, value.fraction, value.total);
}

void DownloadStore::dropScheduledFlush(const Uuid& id)
{
    auto flush = progressFlushes_.find(id);
    if (flush == progressFlushes_.end())
        return;
    // The function is taken out and its entry erased before the call, so the map is already
    // consistent if cancelling leads back into the store.
    auto cancel = std::move(flush->second);
    progressFlushes_.erase(flush);
    if (cancel)
        cancel();
}

void DownloadStore::applyProgress(const Uuid& id, std::optional<double> fraction, std::optional<int64_t> total)
{
    const Item* found = item(id);
    if (!found || !found->state.isInProgress())
        return;
    // A report outside the range is pulled to its edge: 1.3 becomes 1 and -0.2 becomes 0. A
    // missing fraction stays missing and overwrites a known one, which turns the overall progress
    // indeterminate.
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    auto list = items.get();
    for (auto& each : list) {
        if (each.id == id) {
            each.fractionCompleted = fraction;
            each.totalBytes = total;
        }
    }
    changeItems(std::move(list));
    if (auto progress = progressByID_.find(id); progress != progressByID_.end())
        progress->second->update(fraction, total);
}

void DownloadStore::didFinish(const Uuid& id)
{
    finish(id);
}

void DownloadStore::didFail(const Uuid& id, const DownloadError& error)
{
    fail(id, downloadFailureMessage(error));
}

void DownloadStore::fail(const Uuid& id, const std::string& message, StagedBytes staged)
{
    // The first ending wins: a row that is already finished, cancelled or failed keeps its state
    // and message, so late or repeated reports are harmless. The row keeps its last fraction,
    // since only the state and the stop time are written.
    const Item* found = item(id);
    if (!found || !found->state.isInProgress())
        return;
    auto list = items.get();
    for (auto& each : list) {
        if (each.id == id) {
            each.state = State::failed(message);
            each.stoppedAt = collaborators_.now();
        }
    }
    changeItems(std::move(list));
    if (staged == StagedBytes::remove)
        removeStagingFolder(id);
    forget(id);
}

void DownloadStore::markFinished(const Uuid& id, const std::optional<std::filesystem::path>& finalFile)
{
    const Item* found = item(id);
    if (!found || !found->state.isInProgress())
        return;
    // Dropped before the row is completed, so no earlier fraction is left waiting to be applied.
    dropScheduledFlush(id);
    pendingProgress_.erase(id);
    std::optional<int64_t> total;
    auto list = items.get();
    for (auto& each : list) {
        if (each.id != id)
            continue;
        // Without a final file the row still counts as finished but keeps its earlier name, and
        // finishedFileURL then has nothing to return for it.
        if (finalFile) {
            each.fileURL = *finalFile;
            each.filename = finalFile->filename().string();
        }
        each.state = State::finished();
        each.fractionCompleted = 1.0;
        each.finishedAt = collaborators_.now();
        total = each.totalBytes;
    }
    // The progress object reaches 1 before the row changes to finished, so an observer of the rows
    // does not find it lagging behind.
    if (auto progress = progressByID_.find(id); progress != progressByID_.end())
        progress->second->update(1.0, total);
    changeItems(std::move(list));
    finishedCount.set(finishedCount.get() + 1);
    auto unseen = unseenFinishedIDs.get();
    unseen.insert(id);
    unseenFinishedIDs.set(std::move(unseen));
    forget(id);
}

void DownloadStore::forget(const Uuid& id)
{
    // Safe to repeat, as erasing an absent id does nothing. progressByID_ is left out on purpose
    // of the row, which still shows its progress object after the end; itemsDidChange drops it
    // with the row.
    dropScheduledFlush(id);
    pendingProgress_.erase(id);
    pageSchemes_.erase(id);
    handles_.erase(id);
    sourceURLs_.erase(id);
    stagedFiles_.erase(id);
    savedVideoIDs_.erase(id);
}

std::shared_ptr<DownloadProgress> DownloadStore::progress(const Uuid& id) const
{
    auto found = progressByID_.find(id);
    return found == progressByID_.end() ? nullptr : found->second;
}

void DownloadStore::cancel(const Uuid& id)
{
    const Item* found = item(id);
    // A download being copied into another file system is left to finish; cancelling it would
    // remove the staging folder under the running copy.
    if (!found || !found->state.isInProgress() || isFinishing(id))
        return;
    auto list = items.get();
    for (auto& each : list) {
        if (each.id == id) {
            each.state = State::cancelled();
            each.stoppedAt = collaborators_.now();
        }
    }
    // The row is marked cancelled before the engine is told, so a failure the engine reports in
    // answer is ignored by fail.
    changeItems(std::move(list));
    auto folder = stagingFolder(id);
    std::shared_ptr<DownloadHandle> handle;
    // The handle is taken out before forget erases it from the map, which could otherwise release
    // the last reference.
    if (auto held = handles_.find(id); held != handles_.end())
        handle = held->second;
    forget(id);
    if (handle)
        handle->cancel([folder] { removeFolderInBackground(folder); });
    else
        removeFolderInBackground(folder);
}

void DownloadStore::remove(const Uuid& id)
{
    // Comes before the erasure because cancel looks the row up and needs it to stop the engine.
    // For a row that has already ended it does nothing.
    cancel(id);
    auto list = items.get();
    std::erase_if(list, [&](const Item& each) { return each.id == id; });
    changeItems(std::move(list));
}

void DownloadStore::clearFinished()
{
    auto list = items.get();
    // Cancelled and failed rows go as well as finished ones; only those in progress stay. The
    // files themselves are not touched.
    std::erase_if(list, [](const Item& each) { return !each.state.isInProgress(); });
    changeItems(std::move(list));
}

void DownloadStore::cancelAll()
{
    // The ids are collected first because cancel replaces the list, which would invalidate a loop
    // running over it.
    std::vector<Uuid> running;
    for (const auto& each : items.get()) {
        if (each.state.isInProgress())
            running.push_back(each.id);
    }
    for (const auto& id : running)
        cancel(id);
}

std::optional<std::filesystem::path> DownloadStore::finishedFileURL(const Uuid& id) const
{
    const Item* found = item(id);
    if (!found || found->state.kind != State::Kind::finished)
        return std::nullopt;
    // May still be none for a finished row, when markFinished was given no final file; openFile
    // and revealFile then do nothing.
    return found->fileURL;
}

void DownloadStore::openFile(const Uuid& id) const
{
    if (auto file = finishedFileURL(id); file && collaborators_.openFile)
        collaborators_.openFile(*file);
}

void DownloadStore::revealFile(const Uuid& id) const
{
    if (auto file = finishedFileURL(id); file && collaborators_.revealFile)
        collaborators_.revealFile(*file);
}

} // namespace tavro
