// Every download of the program's run: the store takes over a download the
// engine started for a page, names its staged file, follows its progress,
// and when the engine reports it finished has it given its origin and placed
// in the Downloads folder under a free name. It keeps the rows the Library's
// download list shows, newest first, and the counts and overall progress the
// sidebar's Library button shows. Nothing is persisted. The engine reaches
// it through its adapter (engine/WebKitDownloads), which passes plain facts
// and a `DownloadHandle`; the store never sees the engine.
#pragma once

#include "platform/Observed.h"
#include "platform/ObservedField.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/DownloadFileName.h"
#include "store/DownloadHandle.h"
#include "store/DownloadMover.h"
#include "store/DownloadProgress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro {

class DownloadStore : public std::enable_shared_from_this<DownloadStore> {
public:
    struct State {
        enum class Kind { inProgress, finished, cancelled, failed };
        Kind kind = Kind::inProgress;
        std::string message; // the failed row's sentence; empty otherwise

        static State inProgress() { return {}; }
        static State finished() { return { Kind::finished, {} }; }
        static State cancelled() { return { Kind::cancelled, {} }; }
        static State failed(std::string message) { return { Kind::failed, std::move(message) }; }
        bool isInProgress() const { return kind == Kind::inProgress; }
        bool operator==(const State&) const = default;
    };

    // One row of the download list.
    struct Item {
        Uuid id; // also names the download's staging folder
        std::string filename;
        std::optional<std::filesystem::path> fileURL; // set when it finished
        std::optional<std::string> sourceHost;
        State state;
        std::optional<double> fractionCompleted;
        std::optional<int64_t> totalBytes;
        Date startedAt;
        std::optional<Date> finishedAt;
        std::optional<Date> stoppedAt; // cancelled or failed
        bool operator==(const Item&) const = default;
    };

    struct OverallProgress {
        enum class Kind { fraction, indeterminate };
        Kind kind = Kind::indeterminate;
        double fraction = 0;

        static OverallProgress of(double fraction) { return { Kind::fraction, fraction }; }
        static OverallProgress indeterminate() { return {}; }
        bool operator==(const OverallProgress&) const = default;
    };

    using QuarantineProperties = DownloadMover::Attributes;

    struct Collaborators {
        // The Downloads folder, asked each time it is needed; none when
        // there is none and none could be made.
        std::function<std::optional<std::filesystem::path>()> directory;
        // Holds one private staging folder per download.
        std::filesystem::path stagingRoot;
        std::function<void(const std::filesystem::path&)> revealFile;
        std::function<void(const std::filesystem::path&)> openFile;
        // The exclusive rename: 0 or an errno value.
        DownloadMover::RenameFunction rename;
        // Replaces the origin attributes of the staged file.
        std::function<void(const std::filesystem::path&, const QuarantineProperties&)> writeQuarantine;
        // Progress flushes wait on it.
        ScheduleFunction progressTimer;
        DateSupplier now;

        // The real folders and file calls: the XDG Downloads folder (made
        // when missing), staging in the private cache folder, the files
        // opened and shown through the desktop.
        static Collaborators standard();
    };

    // What the engine knows when a download starts.
    struct Start {
        std::optional<Url> requestURL;
        // Where the page's scheme is looked for, in order: the current
        // back-forward item's address, the web view's address, the request's.
        std::vector<std::optional<Url>> pageAddresses;
        std::optional<std::string> sourceHost;
        bool savesVideo = false;
    };

    // The response the engine asks a destination for.
    struct Response {
        std::optional<Url> url;
        std::optional<std::string> mimeType;
        std::optional<int> statusCode; // none when not HTTP
    };

    static std::shared_ptr<DownloadStore> make(Collaborators);
    // A store over a scratch folder of its own in the temporary folder
    // (removed with the store) whose open and reveal do nothing: the test
    // host's.
    static std::shared_ptr<DownloadStore> forTesting();
    ~DownloadStore();
    DownloadStore(const DownloadStore&) = delete;
    DownloadStore& operator=(const DownloadStore&) = delete;

    // ---- What views observe (DownloadStore.cpp) ----
    ObservedField<std::vector<Item>, DownloadStore> items; // newest first
    ObservedField<bool, DownloadStore> hasItems;
    ObservedField<int, DownloadStore> activeCount;
    // None when nothing is in progress.
    ObservedField<std::optional<OverallProgress>, DownloadStore> overallProgress;
    // Raised when the ids or the states of the rows change; never for progress.
    ObservedField<int, DownloadStore> rowsRevision;
    // Raised at each finish, never lowered.
    ObservedField<int, DownloadStore> finishedCount;
    // Finished since the Downloads section was last shown; the window
    // empties it when the section shows.
    Observed<std::set<Uuid>> unseenFinishedIDs;

    // ---- Taking over the engine's downloads (DownloadStore.cpp) ----
    Uuid track(std::shared_ptr<DownloadHandle>, const Start&);
    // A download the site's answer refuses: a failed row, and the engine's
    // download cancelled.
    Uuid recordRefusedDownload(std::shared_ptr<DownloadHandle>, const std::string& suggestedName,
        const std::optional<std::string>& sourceHost, const std::string& message);
    // The staged file the engine writes; none cancels the download (an
    // unknown or ended download, a refused video, no Downloads folder).
    std::optional<std::filesystem::path> decideDestination(const Uuid&, const Response&, const std::string& suggestedName);
    // Progress as the engine reports it, applied at most every 0.1 s and at
    // once when complete.
    void queueProgress(const Uuid&, std::optional<double> fraction, std::optional<int64_t> total);
    void didFinish(const Uuid&);
    void didFail(const Uuid&, const DownloadError&);

    // ---- The Library's and the sidebar's operations (DownloadStore.cpp) ----
    std::shared_ptr<DownloadProgress> progress(const Uuid&) const;
    void cancel(const Uuid&);
    void remove(const Uuid&);
    void clearFinished();
    // At quit: every download in progress is cancelled, in list order.
    void cancelAll();
    std::optional<std::filesystem::path> finishedFileURL(const Uuid&) const;
    void openFile(const Uuid&) const;
    void revealFile(const Uuid&) const;

    // ---- Placement (DownloadStore+Placement.cpp) ----
    std::optional<std::filesystem::path> stagingDestination(const Uuid&, const std::string& suggestedName);
    // Whether the download's copy into another file system runs; it can be
    // neither cancelled nor finished again meanwhile.
    bool isFinishing(const Uuid& id) const { return moves_.contains(id); }
    // Waits for every copy into another file system and ends its download:
    // at quit, when the main loop will not deliver their ends.
    void finishMovesNow();
    const std::filesystem::path& stagingRoot() const { return collaborators_.stagingRoot; }

    static std::optional<std::string> pageScheme(const std::optional<std::string>& sourceHost,
        const std::vector<std::optional<Url>>& candidates);
    // The origin attributes a staged file gets: the address of the file and
    // of the site, neither with credentials, query or fragment.
    static QuarantineProperties quarantineProperties(const std::optional<Url>& sourceURL,
        const std::optional<std::string>& sourceHost, const std::optional<std::string>& pageScheme);

private:
    struct MoveJob;

    explicit DownloadStore(Collaborators);

    Item* item(const Uuid&);
    const Item* item(const Uuid&) const;
    std::filesystem::path stagingFolder(const Uuid&) const;
    void insertItem(Item);
    void changeItems(std::vector<Item>);
    void itemsDidChange(const std::vector<Item>& previous);
    void applyProgress(const Uuid&, std::optional<double> fraction, std::optional<int64_t> total);
    void flushProgress(const Uuid&);
    void dropScheduledFlush(const Uuid&);
    // A placement that failed keeps the finished bytes: its staging folder
    // stays, under a name the launch sweep leaves alone.
    enum class StagedBytes { remove, keep };
    void fail(const Uuid&, const std::string& message, StagedBytes = StagedBytes::remove);
    void markFinished(const Uuid&, const std::optional<std::filesystem::path>& finalFile);
    void forget(const Uuid&);

    void finish(const Uuid&);
    void startMoveByCopy(const Uuid&, const std::filesystem::path& stagedFile, const std::filesystem::path& downloads);
    void completeMove(const Uuid&);
    void handleMoveResult(const Uuid&, const std::string& fileName, const DownloadMover::Result&);
    void writeOriginOf(const Uuid&, const std::filesystem::path& file);
    std::optional<std::filesystem::path> keepStagedFile(const Uuid&, const std::filesystem::path& stagedFile);
    // Off the main thread; nothing waits for it.
    void removeStagingFolder(const Uuid&);
    static void removeFolderInBackground(std::filesystem::path);

    Collaborators collaborators_;
    std::map<Uuid, std::shared_ptr<DownloadProgress>> progressByID_;
    std::optional<std::filesystem::path> scratchFolder_;

    // The bookkeeping of a download in progress; `forget` drops it.
    struct PendingProgress {
        std::optional<double> fraction;
        std::optional<int64_t> total;
    };
    std::map<Uuid, PendingProgress> pendingProgress_;
    std::map<Uuid, CancelFunction> progressFlushes_;
    std::map<Uuid, std::string> pageSchemes_;
    std::map<Uuid, std::shared_ptr<DownloadHandle>> handles_;
    std::map<Uuid, Url> sourceURLs_;
    std::map<Uuid, std::filesystem::path> stagedFiles_;
    std::set<Uuid> savedVideoIDs_;

    // The copies into another file system that run, each on a thread of its own.
    std::map<Uuid, std::shared_ptr<MoveJob>> moves_;
};

} // namespace tavro
