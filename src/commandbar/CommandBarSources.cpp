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
#include <unordered_set>
#include <utility>

namespace tavro {

namespace {

// The visits the rows and the index read: enough to find what a person uses,
// few enough to read in a moment.
constexpr std::size_t historyLimit = 2000;

// Every store's kept sources, for as long as the store lives: they must
// outlive each bar, and a store gone takes its sources with it at the next
// look-up.
std::vector<std::pair<std::weak_ptr<BrowserStore>, std::shared_ptr<CommandBarSources>>>& keptSources()
{
    static std::vector<std::pair<std::weak_ptr<BrowserStore>, std::shared_ptr<CommandBarSources>>> kept;
    return kept;
}

} // namespace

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
                noteChange(true, false, false);
                break;
            case ModelKind::bookmark:
                noteChange(false, true, false);
                break;
            case ModelKind::tab:
            case ModelKind::sidebarEntry:
                noteChange(false, false, true);
                break;
            case ModelKind::space:
            case ModelKind::sidebarFolder:
                break;
            }
        });
    }
    noteChange(true, true, true);
}

CommandBarSources::~CommandBarSources()
{
    if (idleSource_)
        g_source_remove(idleSource_);
}

void CommandBarSources::noteChange(bool visits, bool bookmarks, bool tabs)
{
    visitsStale_ = visitsStale_ || visits;
    bookmarksStale_ = bookmarksStale_ || bookmarks;
    tabsStale_ = tabsStale_ || tabs;
    firstIndex_.reset();
    // A burst of changes (a page loading, a launch) is read once, after it.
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
    if (visitsStale_ || bookmarksStale_)
        return true;
    auto store = store_.lock();
    // The index's first filling waits for the idle moment it is scheduled
    // at; until then an index built whole stands in, as long as its scores do.
    if (!indexFilled_)
        return store && firstIndex_ && store->now() >= firstIndex_->scoresHoldUntil();
    if (tabsStale_ || visitsToIndex_ || bookmarksToIndex_)
        return true;
    return store && store->now() >= completions_.scoresHoldUntil();
}

void CommandBarSources::update()
{
    bringUpToDate(true);
}

void CommandBarSources::bringUpToDate(bool index)
{
    auto store = store_.lock();
    if (!store)
        return;
    if (visitsStale_)
        readVisits(*store);
    if (bookmarksStale_)
        readBookmarks(*store);
    // Until the kept index is first filled, which costs more than building
    // one, a bar that needs an index before the loop was idle builds one
    // (`completions`) and the kept one is filled at the idle moment.
    if (!index && !indexFilled_) {
        scheduleUpdate(G_PRIORITY_LOW);
        return;
    }
    // Weights that dropped since are settled before new pages are weighed.
    completions_.age(store->now());
    using Source = InlineCompletionIndex::Kept::Source;
    if (visitsToIndex_)
        completions_.setSource(Source::visits, InlineCompletionIndex::Kept::inputs(visitEntries_), store->now());
    if (bookmarksToIndex_)
        completions_.setSource(Source::bookmarks, InlineCompletionIndex::Kept::inputs(bookmarkEntries_), store->now());
    if (tabsStale_)
        completions_.setSource(Source::tabs, InlineCompletionIndex::Kept::inputs(currentTabs(*store)), store->now());
    visitsToIndex_ = bookmarksToIndex_ = tabsStale_ = false;
    // Ranked now, while the loop is idle, rather than when a key asks.
    completions_.index();
    indexFilled_ = true;
    firstIndex_.reset();
}

void CommandBarSources::noteVisit(HistoryEntry* visit)
{
    if (rereadAllVisits_)
        return;
    // A burst too long to merge one by one, or many visits deleted at once.
    if (!visit || changedVisits_.size() >= historyLimit) {
        rereadAllVisits_ = true;
        changedVisits_.clear();
        return;
    }
    changedVisits_.push_back(std::static_pointer_cast<HistoryEntry>(visit->shared_from_this()));
}

bool CommandBarSources::mergeChangedVisits(BrowserStore& store)
{
    auto& context = store.modelContext();
    if (!context)
        return false;
    std::unordered_set<const HistoryEntry*> changed;
    for (auto& visit : changedVisits_)
        changed.insert(visit.get());
    bool wasFull = visitEntries_.size() >= historyLimit;
    std::vector<std::shared_ptr<HistoryEntry>> merged;
    merged.reserve(visitEntries_.size() + changed.size());
    for (auto& visit : visitEntries_) {
        if (!changed.contains(visit.get()))
            merged.push_back(visit);
        else if (wasFull)
            return false; // a visit that moved or went may leave room for one never read
    }
    for (auto& visit : changedVisits_) {
        // Each once, and only those the store still holds.
        if (changed.erase(visit.get()) && context->holds(*visit))
            merged.push_back(visit);
    }
    // As the store orders its latest visits.
    std::stable_sort(merged.begin(), merged.end(), [](auto& a, auto& b) {
        if (a->visitedAt() != b->visitedAt())
            return a->visitedAt() > b->visitedAt();
        return a->persistentID() > b->persistentID();
    });
    if (merged.size() > historyLimit)
        merged.resize(historyLimit);
    visitEntries_ = std::move(merged);
    return true;
}

void CommandBarSources::readVisits(BrowserStore& store)
{
    // Only the visits that changed are merged into the last read; the
    // store is read again only when that cannot give the latest visits.
    if (rereadAllVisits_ || !mergeChangedVisits(store))
        visitEntries_ = store.latestVisits(historyLimit);
    rereadAllVisits_ = false;
    changedVisits_.clear();
    auto list = std::make_shared<List<Visit>>();
    list->items.reserve(visitEntries_.size());
    for (auto& visit : visitEntries_) {
        if (!visit->url().isHTTPOrHTTPS())
            continue;
        auto& texts = list->texts;
        const std::string& address = visit->url().string();
        list->items.push_back({ StoredAddress(texts.keep(address)), texts.keep(visit->title()),
            texts.keep(foldedText(visit->title())), texts.keep(foldedText(address)) });
    }
    visits_ = std::move(list);
    visitsStale_ = false;
    visitsToIndex_ = true;
}

void CommandBarSources::readBookmarks(BrowserStore& store)
{
    bookmarkEntries_ = store.bookmarks("");
    auto list = std::make_shared<List<Saved>>();
    list->items.reserve(bookmarkEntries_.size());
    for (auto& bookmark : bookmarkEntries_) {
        const Url& url = bookmark->url();
        if (!url.isHTTPOrHTTPS())
            continue;
        auto& texts = list->texts;
        list->items.push_back({ StoredAddress(texts.keep(url.string())), texts.keep(bookmark->title()),
            texts.keep(foldedText(bookmark->title())), texts.keep(foldedText(url.host().value_or(std::string()))) });
    }
    bookmarks_ = std::move(list);
    bookmarksStale_ = false;
    bookmarksToIndex_ = true;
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
    bringUpToDate(false);
    return visits_;
}

std::shared_ptr<const CommandBarSources::List<CommandBarSources::Saved>> CommandBarSources::bookmarks()
{
    bringUpToDate(false);
    return bookmarks_;
}

InlineCompletionIndex CommandBarSources::completions()
{
    bringUpToDate(false);
    if (indexFilled_)
        return completions_.index();
    auto store = store_.lock();
    if (!store)
        return InlineCompletionIndex();
    if (!firstIndex_ || store->now() >= firstIndex_->scoresHoldUntil())
        firstIndex_ = InlineCompletionIndex(visitEntries_, bookmarkEntries_, currentTabs(*store), store->now());
    return *firstIndex_;
}

} // namespace tavro
