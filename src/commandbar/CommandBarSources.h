// What the command bar's rows read, kept from one opening to the next: the
// latest visits and every bookmark with their texts folded for matching, and
// the inline completion index. The stored visits and bookmarks are read
// whole once, at launch, on a worker thread through a read-only connection
// of their own (a store in memory, which no second connection can open, is
// read on the main thread when first needed); from then on the store's
// changes are merged in on the main thread, each where it falls, when the
// main loop is next idle or when a bar first needs them, and the index takes
// in only the pages that changed. A bar that needs the sources while a read
// is on its way gets what is known and hears `readLanded` when it lands.
#pragma once

#include "commandbar/InlineCompletionIndex.h"
#include "commandbar/TextBlocks.h"
#include "platform/Connection.h"
#include "platform/Task.h"
#include "platform/Url.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/signal.h>

namespace tavro {

class Bookmark;
class BrowserStore;
class HistoryEntry;
class ModelContext;
class Tab;

class CommandBarSources {
public:
    // An address kept as its text, made into a `Url` and a comparison
    // address (`bookmarkAddress`) on first need: the bar keeps thousands of
    // bookmarks and visits, and only the few that match the text are shown
    // or compared, so making addresses for all of them would slow its opening.
    class StoredAddress {
    public:
        explicit StoredAddress(std::string_view text) : text_(text) { }
        std::string_view string() const { return text_; }
        // None only if the text no longer parses, which the text of a parsed
        // address never fails.
        const std::optional<Url>& url() const;
        const std::optional<Url>& page() const;

    private:
        // Made on first need and kept apart: an address is far larger than
        // its text, and a list of thousands of them would fill megabytes
        // that a fresh process pays for page by page.
        struct Parsed {
            std::optional<Url> url;
            std::optional<std::optional<Url>> page;
        };
        Parsed& parsed() const;

        std::string_view text_; // kept in its list's `texts`
        mutable std::unique_ptr<Parsed> parsed_;
    };
    // One visit the rows may show, with its texts folded for matching once.
    struct Visit {
        StoredAddress address;
        std::string_view title;
        std::string_view foldedTitle;
        std::string_view foldedURLString;
    };
    // One bookmark the rows may show. Bookmarks whose comparison address
    // cannot be formed are never shown; they are left out when first compared.
    struct Saved {
        StoredAddress address;
        std::string_view title;
        std::string_view foldedTitle;
        std::string_view foldedHost;
    };
    // One read of a part, never changed once made: an open bar keeps the
    // lists it opened with while later changes make new ones.
    template <typename Item>
    struct List {
        TextBlocks texts; // before the items that view it
        std::vector<Item> items;
    };

    // The kept sources of that store, made on first use and kept while the
    // store lives.
    static std::shared_ptr<CommandBarSources> of(const std::shared_ptr<BrowserStore>&);

    // Starts the first read at once, on a worker when the store is a file.
    explicit CommandBarSources(const std::shared_ptr<BrowserStore>&);
    ~CommandBarSources();
    CommandBarSources(const CommandBarSources&) = delete;
    CommandBarSources& operator=(const CommandBarSources&) = delete;

    // Each brought up to date first with what changed since the last read,
    // unless a read is on its way: that takes the changes in when it lands.
    std::shared_ptr<const List<Visit>> visits();
    std::shared_ptr<const List<Saved>> bookmarks();
    // Marked `awaitsRead` while a read is on its way.
    InlineCompletionIndex completions();

    // Takes in whatever changed now rather than at the next idle moment.
    void update();
    // Takes in whatever changed as soon as the main loop has drawn what waits
    // to be drawn, rather than when it is next wholly idle.
    void updateSoon();
    // Whether a part waits to be read or taken in, also by a read on its way.
    bool isStale() const;
    // Whether a read runs on a worker: until it lands, the lists and the
    // index lack what it brings.
    bool isReading() const { return reading_; }
    // Told on the main thread once a read from a worker has landed and the
    // changes made meanwhile are taken in.
    sigc::signal<void()> readLanded;

    // Called on the worker of each read that starts from now on, once its
    // snapshot of the store is read and before anything is made of it.
    static void setReadObserverForTesting(std::function<void()>);

private:
    // The visits the rows and the index read: enough to find what a person
    // uses, few enough to read in a moment.
    static constexpr std::size_t historyLimit = 2000;

    // Plain rows of the pages read, made on a worker from a snapshot or on
    // the main thread from the models; each keeps its texts folded once.
    struct VisitRow {
        int64_t persistentID = 0;
        std::string url; // as the parsed address writes it
        std::string title;
        Date visitedAt;
        bool isWebPage = false;
        std::string foldedTitle;
        std::string foldedURL;
    };
    struct BookmarkRow {
        int64_t persistentID = 0;
        std::string url;
        std::string title;
        Date createdAt;
        bool isWebPage = false;
        std::string foldedTitle;
        std::string foldedHost;
    };
    // A tab as the index reads it, copied for a worker.
    struct TabRow {
        std::uint64_t identity = 0;
        Url url;
        std::string title;
        Date date;
    };

    // What a read from a worker asks for and what it brings back.
    struct ReadRequest {
        std::string storeFile;
        bool visits = false;
        bool bookmarks = false;
        // Set for the first read, which also fills the index.
        std::optional<std::vector<TabRow>> tabs;
        Date now;
        std::function<void()> observer; // `setReadObserverForTesting`'s
    };
    struct Read {
        bool coversVisits = false;
        bool coversBookmarks = false;
        bool failed = false;
        std::vector<VisitRow> visits;
        std::vector<BookmarkRow> bookmarks;
        std::shared_ptr<const List<Visit>> visitList;
        std::shared_ptr<const List<Saved>> bookmarkList;
        std::optional<InlineCompletionIndex::Kept> index;
    };

    void noteVisit(HistoryEntry*);
    void noteBookmark(Bookmark*);
    void noteChange();
    void scheduleUpdate(int priority);
    void bringUpToDate();
    void readOnMainThread(BrowserStore&);
    void startRead(BrowserStore&, std::string storeFile);
    Task<void> readOnWorker(ReadRequest);
    void land(Read, std::uint64_t visitsGeneration);
    void mergeChangedVisits(ModelContext&);
    void mergeChangedBookmarks(ModelContext&);
    void takeVisitRows(std::vector<VisitRow>, std::shared_ptr<const List<Visit>>);
    void takeBookmarkRows(std::vector<BookmarkRow>, std::shared_ptr<const List<Saved>>);
    void dropVisits();
    void indexChanges(BrowserStore&);
    static std::vector<std::shared_ptr<Tab>> currentTabs(BrowserStore&);

    // CommandBarSources+Rows.cpp: plain data, safe on any thread.
    static Read readSnapshot(const ReadRequest&);
    static VisitRow visitRow(int64_t persistentID, const Url&, std::string title, Date visitedAt);
    static BookmarkRow bookmarkRow(int64_t persistentID, const Url&, std::string title, Date createdAt);
    static void sortVisits(std::vector<VisitRow>&);
    static void sortBookmarks(std::vector<BookmarkRow>&);
    static std::shared_ptr<const List<Visit>> listOf(const std::vector<VisitRow>&);
    static std::shared_ptr<const List<Saved>> listOf(const std::vector<BookmarkRow>&);
    // `parsed`: the rows' addresses parsed, one for each row, or none.
    static std::vector<InlineCompletionIndex::Kept::Input> inputs(
        const std::vector<VisitRow>&, const std::vector<Url>* parsed = nullptr);
    static std::vector<InlineCompletionIndex::Kept::Input> inputs(
        const std::vector<BookmarkRow>&, const std::vector<Url>* parsed = nullptr);
    static std::vector<InlineCompletionIndex::Kept::Input> inputs(const std::vector<TabRow>&);

    std::weak_ptr<BrowserStore> store_;
    // The latest visits (at most the bar's limit) and every bookmark, newest
    // first, as last read with the changes since merged in.
    std::vector<VisitRow> visitRows_;
    std::vector<BookmarkRow> bookmarkRows_;
    std::shared_ptr<const List<Visit>> visits_ = std::make_shared<List<Visit>>();
    std::shared_ptr<const List<Saved>> bookmarks_ = std::make_shared<List<Saved>>();
    // Changed since the last read (or since the read on its way began);
    // merged in by their state at the merge.
    std::vector<std::shared_ptr<HistoryEntry>> changedVisits_;
    std::vector<std::shared_ptr<Bookmark>> changedBookmarks_;
    // The rows must be read whole again: never read, a change that named no
    // object, a burst too long to merge, or a full list that lost a visit.
    bool visitsNeedRead_ = true;
    bool bookmarksNeedRead_ = true;
    // Counts the moments the visits needed a whole read: a read that began
    // before the last of them brings visits that may be gone since.
    std::uint64_t visitsGeneration_ = 0;
    InlineCompletionIndex::Kept completions_;
    bool indexFilled_ = false;
    bool tabsStale_ = true;
    // Read or merged, and not yet taken in by the index.
    bool visitsToIndex_ = false;
    bool bookmarksToIndex_ = false;
    // A read through a second connection failed: from then on the models
    // are read on the main thread.
    bool workerReadFailed_ = false;
    bool reading_ = false;
    CancellationSource readCancellation_;
    unsigned idleSource_ = 0;
    int idlePriority_ = 0;
    Connection changes_;
};

} // namespace tavro
