#include "commandbar/CommandBarSources.h"

#include "platform/Text.h"
#include "store/Bookmark.h"
#include "store/BookmarkAddress.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/ModelContext.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"

#include <glib.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tavro {

namespace {

// Every store's kept sources, for as long as the store lives: they must
// outlive each bar, and a store gone takes its sources with it at the next
// look-up.
std::vector<std::pair<std::weak_ptr<BrowserStore>, std::shared_ptr<CommandBarSources>>>& keptSources()
{
    static std::vector<std::pair<std::weak_ptr<BrowserStore>, std::shared_ptr<CommandBarSources>>> kept;
    return kept;
}

// The rows with each changed model taken in by its state now: its old row
// goes (`replaced` sees it with the model), and a row made of it comes if the
// store still holds it. Rows are left in no particular order.
template <typename Row, typename Model, typename Replaced, typename MakeRow>
std::vector<Row> mergedRows(std::vector<Row> rows, const std::vector<std::shared_ptr<Model>>& changedModels,
    const ModelContext& context, Replaced replaced, MakeRow makeRow)
{
    // Each changed model once, however often it changed.
    std::unordered_map<int64_t, std::shared_ptr<Model>> changed;
    for (auto& model : changedModels)
        changed[model->persistentID()] = model;
    std::vector<Row> merged;
    merged.reserve(rows.size() + changed.size());
    for (auto& row : rows) {
        auto found = changed.find(row.persistentID);
        if (found == changed.end())
            merged.push_back(std::move(row));
        else
            replaced(row, *found->second);
    }
    for (auto& [id, model] : changed) {
        if (context.holds(*model))
            merged.push_back(makeRow(*model));
    }
    return merged;
}

std::function<void()>& readObserver()
{
    static std::function<void()> observer;
    return observer;
}

} // namespace

void CommandBarSources::setReadObserverForTesting(std::function<void()> observer)
{
    readObserver() = std::move(observer);
}

CommandBarSources::StoredAddress::Parsed& CommandBarSources::StoredAddress::parsed() const
{
    if (!parsed_)
        parsed_ = std::make_unique<Parsed>(Parsed { Url::parse(text_), std::nullopt });
    return *parsed_;
}

const std::optional<Url>& CommandBarSources::StoredAddress::url() const
{
    return parsed().url;
}

const std::optional<Url>& CommandBarSources::StoredAddress::page() const
{
    Parsed& made = parsed();
    if (!made.page)
        made.page = made.url ? bookmarkAddress(*made.url) : std::nullopt;
    return *made.page;
}

std::shared_ptr<CommandBarSources> CommandBarSources::of(const std::shared_ptr<BrowserStore>& store)
{
    auto& kept = keptSources();
    std::erase_if(kept, [](auto& pair) { return pair.first.expired(); });
    for (auto& [weak, sources] : kept) {
        if (weak.lock() == store)
            return sources;
    }
    auto made = std::make_shared<CommandBarSources>(store);
    kept.emplace_back(store, made);
    return made;
}

CommandBarSources::CommandBarSources(const std::shared_ptr<BrowserStore>& store) : store_(store)
{
    if (auto& context = store->modelContext()) {
        changes_ = context->objectChanged.connect([this](ModelKind kind, ModelObject* object) {
            switch (kind) {
            case ModelKind::historyEntry:
                noteVisit(static_cast<HistoryEntry*>(object));
                break;
            case ModelKind::bookmark:
                noteBookmark(static_cast<Bookmark*>(object));
                break;
            case ModelKind::tab:
            case ModelKind::sidebarEntry:
                tabsStale_ = true;
                noteChange();
                break;
            case ModelKind::space:
            case ModelKind::sidebarFolder:
                break;
            }
        });
        // The launch goes on building windows while a worker reads; a store
        // in memory is read when the main loop is first idle.
        if (auto file = context->storeFile()) {
            startRead(*store, *file);
            return;
        }
    }
    noteChange();
}

CommandBarSources::~CommandBarSources()
{
    readCancellation_.cancel();
    if (idleSource_)
        g_source_remove(idleSource_);
}

void CommandBarSources::noteVisit(HistoryEntry* visit)
{
    if (!visit || changedVisits_.size() >= historyLimit) {
        // Many visits deleted at once, or a burst too long to merge one by
        // one. What is kept may name visits that are gone: nothing is
        // offered from the history until it is read again.
        if (!visitsNeedRead_)
            dropVisits();
    } else if (!visitsNeedRead_) {
        changedVisits_.push_back(std::static_pointer_cast<HistoryEntry>(visit->shared_from_this()));
    }
    noteChange();
}

void CommandBarSources::noteBookmark(Bookmark* bookmark)
{
    if (!bookmark) {
        bookmarksNeedRead_ = true;
        changedBookmarks_.clear();
    } else if (!bookmarksNeedRead_) {
        changedBookmarks_.push_back(std::static_pointer_cast<Bookmark>(bookmark->shared_from_this()));
    }
    noteChange();
}

void CommandBarSources::dropVisits()
{
    visitsNeedRead_ = true;
    ++visitsGeneration_;
    changedVisits_.clear();
    visitRows_.clear();
    visits_ = std::make_shared<List<Visit>>();
    visitsToIndex_ = true;
}

void CommandBarSources::noteChange()
{
    // A burst of changes (a page loading, a launch) is taken in once, after it.
    scheduleUpdate(G_PRIORITY_LOW);
}

void CommandBarSources::updateSoon()
{
    if (isStale())
        scheduleUpdate(G_PRIORITY_DEFAULT_IDLE);
}

void CommandBarSources::scheduleUpdate(int priority)
{
    if (idleSource_) {
        if (idlePriority_ <= priority)
            return;
        g_source_remove(idleSource_);
    }
    idlePriority_ = priority;
    idleSource_ = g_idle_add_full(
        priority,
        +[](gpointer data) -> gboolean {
            auto* sources = static_cast<CommandBarSources*>(data);
            sources->idleSource_ = 0;
            sources->update();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

bool CommandBarSources::isStale() const
{
    if (reading_ || visitsNeedRead_ || bookmarksNeedRead_ || !changedVisits_.empty() || !changedBookmarks_.empty())
        return true;
    if (tabsStale_ || visitsToIndex_ || bookmarksToIndex_)
        return true;
    auto store = store_.lock();
    return store && store->now() >= completions_.scoresHoldUntil();
}

void CommandBarSources::update()
{
    bringUpToDate();
}

void CommandBarSources::bringUpToDate()
{
    auto store = store_.lock();
    // The read on its way takes in the changes made meanwhile when it lands.
    if (!store || reading_)
        return;
    auto& context = store->modelContext();
    if (context) {
        mergeChangedVisits(*context);
        mergeChangedBookmarks(*context);
    }
    std::optional<std::string> file;
    if (visitsNeedRead_ || bookmarksNeedRead_) {
        if (context && !workerReadFailed_)
            file = context->storeFile();
        if (!file)
            readOnMainThread(*store);
    }
    // Also before a read starts: the index must not go on offering what the
    // rows dropped while it reads.
    indexChanges(*store);
    if (file)
        startRead(*store, std::move(*file));
}

void CommandBarSources::readOnMainThread(BrowserStore& store)
{
    if (visitsNeedRead_) {
        std::vector<VisitRow> rows;
        for (auto& visit : store.latestVisits(historyLimit))
            rows.push_back(visitRow(visit->persistentID(), visit->url(), visit->title(), visit->visitedAt()));
        changedVisits_.clear();
        visitsNeedRead_ = false;
        auto list = listOf(rows);
        takeVisitRows(std::move(rows), std::move(list));
    }
    if (bookmarksNeedRead_) {
        std::vector<BookmarkRow> rows;
        for (auto& bookmark : store.bookmarks(""))
            rows.push_back(bookmarkRow(bookmark->persistentID(), bookmark->url(), bookmark->title(), bookmark->createdAt()));
        changedBookmarks_.clear();
        bookmarksNeedRead_ = false;
        auto list = listOf(rows);
        takeBookmarkRows(std::move(rows), std::move(list));
    }
}

void CommandBarSources::startRead(BrowserStore& store, std::string storeFile)
{
    ReadRequest request { std::move(storeFile), visitsNeedRead_, bookmarksNeedRead_, std::nullopt, store.now(), readObserver() };
    if (!request.visits && !request.bookmarks)
        return;
    // The read sees what was saved before it began; what is unsaved now, and
    // every change from now on, is merged in when it lands.
    auto& context = store.modelContext();
    if (request.visits) {
        changedVisits_.clear();
        for (auto& object : context->unsavedObjects(ModelKind::historyEntry))
            changedVisits_.push_back(std::static_pointer_cast<HistoryEntry>(object));
        visitsNeedRead_ = false;
    }
    if (request.bookmarks) {
        changedBookmarks_.clear();
        for (auto& object : context->unsavedObjects(ModelKind::bookmark))
            changedBookmarks_.push_back(std::static_pointer_cast<Bookmark>(object));
        bookmarksNeedRead_ = false;
    }
    // The first read fills the index too, with the tabs as they are now;
    // later reads leave the index to the main thread, which takes in only
    // what changed.
    if (request.visits && request.bookmarks && !indexFilled_) {
        std::vector<TabRow> tabs;
        for (auto& input : InlineCompletionIndex::Kept::inputs(currentTabs(store)))
            tabs.push_back({ input.identity, *input.parsed, std::string(input.title), input.date });
        request.tabs = std::move(tabs);
        tabsStale_ = false;
    }
    reading_ = true;
    spawn(readOnWorker(std::move(request)), readCancellation_);
}

Task<void> CommandBarSources::readOnWorker(ReadRequest request)
{
    std::uint64_t generation = visitsGeneration_;
    // Made apart from the await: the compiler mishandles a temporary that
    // holds captures inside a co_await expression.
    auto reading = runOnWorker([request = std::move(request)] { return readSnapshot(request); });
    Read read = co_await std::move(reading);
    land(std::move(read), generation);
}

void CommandBarSources::land(Read read, std::uint64_t visitsGeneration)
{
    reading_ = false;
    if (read.failed) {
        // The file can no longer be read beside the store's own connection:
        // the models are read instead, as for a store in memory.
        workerReadFailed_ = true;
        visitsNeedRead_ = visitsNeedRead_ || read.coversVisits;
        bookmarksNeedRead_ = bookmarksNeedRead_ || read.coversBookmarks;
    } else {
        if (read.coversVisits && visitsGeneration == visitsGeneration_)
            takeVisitRows(std::move(read.visits), std::move(read.visitList));
        if (read.coversBookmarks)
            takeBookmarkRows(std::move(read.bookmarks), std::move(read.bookmarkList));
    }
    if (read.index) {
        indexFilled_ = true;
        completions_ = std::move(*read.index);
        // Unless the visits or bookmarks changed meanwhile, the index holds
        // them as read.
        visitsToIndex_ = visitsToIndex_ && visitsGeneration != visitsGeneration_;
        bookmarksToIndex_ = false;
    }
    bringUpToDate();
    readLanded.emit();
}

void CommandBarSources::takeVisitRows(std::vector<VisitRow> rows, std::shared_ptr<const List<Visit>> list)
{
    visitRows_ = std::move(rows);
    visits_ = std::move(list);
    visitsToIndex_ = true;
}

void CommandBarSources::takeBookmarkRows(std::vector<BookmarkRow> rows, std::shared_ptr<const List<Saved>> list)
{
    bookmarkRows_ = std::move(rows);
    bookmarks_ = std::move(list);
    bookmarksToIndex_ = true;
}

void CommandBarSources::mergeChangedVisits(ModelContext& context)
{
    if (changedVisits_.empty())
        return;
    bool wasFull = visitRows_.size() >= historyLimit;
    bool lostOne = false;
    auto merged = mergedRows(std::move(visitRows_), std::exchange(changedVisits_, {}), context,
        [&](const VisitRow& row, const HistoryEntry& visit) {
            // A visit that went or grew older may leave room for one never read.
            if (wasFull && (!context.holds(visit) || visit.visitedAt() < row.visitedAt))
                lostOne = true;
        },
        [](const HistoryEntry& visit) { return visitRow(visit.persistentID(), visit.url(), visit.title(), visit.visitedAt()); });
    sortVisits(merged);
    if (merged.size() > historyLimit)
        merged.resize(historyLimit);
    auto list = listOf(merged);
    takeVisitRows(std::move(merged), std::move(list));
    if (lostOne)
        visitsNeedRead_ = true;
}

void CommandBarSources::mergeChangedBookmarks(ModelContext& context)
{
    if (changedBookmarks_.empty())
        return;
    auto merged = mergedRows(std::move(bookmarkRows_), std::exchange(changedBookmarks_, {}), context,
        [](const BookmarkRow&, const Bookmark&) { },
        [](const Bookmark& bookmark) {
            return bookmarkRow(bookmark.persistentID(), bookmark.url(), bookmark.title(), bookmark.createdAt());
        });
    sortBookmarks(merged);
    auto list = listOf(merged);
    takeBookmarkRows(std::move(merged), std::move(list));
}

void CommandBarSources::indexChanges(BrowserStore& store)
{
    // Weights that dropped since are settled before new pages are weighed.
    completions_.age(store.now());
    using Source = InlineCompletionIndex::Kept::Source;
    if (visitsToIndex_)
        completions_.setSource(Source::visits, inputs(visitRows_), store.now());
    if (bookmarksToIndex_)
        completions_.setSource(Source::bookmarks, inputs(bookmarkRows_), store.now());
    if (tabsStale_)
        completions_.setSource(Source::tabs, InlineCompletionIndex::Kept::inputs(currentTabs(store)), store.now());
    visitsToIndex_ = bookmarksToIndex_ = tabsStale_ = false;
    indexFilled_ = true;
    // Ranked now, while the loop is idle, rather than when a key asks.
    completions_.index();
}

std::vector<std::shared_ptr<Tab>> CommandBarSources::currentTabs(BrowserStore& store)
{
    std::vector<std::shared_ptr<Tab>> tabs;
    tabs.reserve(store.allEntries().size());
    for (auto& entry : store.allEntries())
        tabs.push_back(store.tab(*entry));
    return tabs;
}

std::shared_ptr<const CommandBarSources::List<CommandBarSources::Visit>> CommandBarSources::visits()
{
    bringUpToDate();
    return visits_;
}

std::shared_ptr<const CommandBarSources::List<CommandBarSources::Saved>> CommandBarSources::bookmarks()
{
    bringUpToDate();
    return bookmarks_;
}

InlineCompletionIndex CommandBarSources::completions()
{
    bringUpToDate();
    InlineCompletionIndex index = completions_.index();
    if (reading_)
        index.markAwaitingRead();
    return index;
}

} // namespace tavro
