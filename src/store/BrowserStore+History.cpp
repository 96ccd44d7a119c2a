// What the Library reads and trims of the history: the rows of the newest
// visits, their grouping into calendar days, deleting one visit, and the
// prune of old visits at launch. Visits are recorded elsewhere, by the page
// sessions' host.
#include "store/BrowserStore.h"

#include "platform/Logger.h"

#include "store/Calendar.h"
#include "store/HistoryDay.h"
#include "store/LibraryListModel.h"
#include "store/LibraryRowHost.h"
#include "store/LibraryVisit.h"
#include "store/ModelContext.h"

namespace tavro {

namespace {

// The newest visits as Library rows, a page at a time, up to a limit.
class VisitRowReader {
public:
    // The context is held weakly, so a list that keeps a reader for later pages does not keep the
    // context alive.
    VisitRowReader(std::weak_ptr<ModelContext> context, size_t limit) : context_(std::move(context)), limit_(limit) { }

    // Each call picks up where the last one stopped: `cursor_` marks the place in the history and
    // `given_` counts the rows handed out so far. Once the limit, the end or an error is reached,
    // `done_` makes further calls return without reading.
    LibraryListPage<LibraryVisit> operator()(size_t count)
    {
        LibraryListPage<LibraryVisit> page;
        auto context = context_.lock();
        if (!context || done_)
            return page;
        // `given_` never passes `limit_`, so this unsigned subtraction cannot wrap. With a limit
        // of 2500 and calls for 1000 rows, the reads ask for 1000, 1000 and 500.
        auto read = context->fetchVisitPage(cursor_, std::min(count, limit_ - given_));
        if (read.error) {
            tabsLog().error("Reading history failed: {}", *read.error);
            done_ = true;
            page.failed = true;
            return page;
        }
        // Unsaved visits may add to a page: the limit cuts them.
        if (read.rows.size() > limit_ - given_)
            read.rows.resize(limit_ - given_);
        page.rows.reserve(read.rows.size());
        for (auto& row : read.rows) {
            // The host has to be worked out before the next line moves the address out of the row.
            auto host = libraryRowHost(row.url);
            page.rows.push_back({ row.id, std::move(row.url), std::move(row.title), std::move(host), row.visitedAt });
        }
        given_ += page.rows.size();
        cursor_ = read.next;
        // No cursor means the history has run out. Reaching the limit ends the reading even if
        // older visits remain.
        done_ = !cursor_ || given_ >= limit_;
        page.last = done_;
        return page;
    }

private:
    std::weak_ptr<ModelContext> context_;
    size_t limit_;
    size_t given_ = 0;
    std::optional<ModelContext::VisitCursor> cursor_;
    bool done_ = false;
};

} // namespace

// Collects pages until the reader reports the last one. A failure on a later page also drops the
// rows already gathered, so the caller gets an empty list and never a partial one.
std::vector<LibraryVisit> BrowserStore::visitRows(size_t limit)
{
    ++libraryFetchCount_;
    std::vector<LibraryVisit> rows;
    VisitRowReader read(modelContext_, limit);
    // A limit of zero skips the loop, and nothing is read.
    for (bool last = limit == 0; !last;) {
        auto page = read(1000);
        if (page.failed)
            return {};
        rows.insert(rows.end(), std::make_move_iterator(page.rows.begin()), std::make_move_iterator(page.rows.end()));
        last = page.last;
    }
    return rows;
}

// The closures hold the store weakly, so the model may outlive it: it then gets a reader that
// gives no rows, and a revision of 0. Each call of the first closure makes a fresh reader, which
// starts again at the newest visit.
std::shared_ptr<LibraryListModel<LibraryVisit>> BrowserStore::historyListModel(LibraryListPace pace)
{
    std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    return LibraryListModel<LibraryVisit>::make(
        [weakStore]() -> LibraryListModel<LibraryVisit>::Reader {
            auto store = weakStore.lock();
            if (!store)
                return [](size_t) { return LibraryListPage<LibraryVisit>(); };
            ++store->libraryFetchCount_;
            return VisitRowReader(store->modelContext_, historyListFetchLimit);
        },
        [weakStore] {
            auto store = weakStore.lock();
            return store ? store->historyRevision() : int64_t(0);
        },
        [](const LibraryVisit& row) { return std::vector<std::string> { row.title, row.host }; },
        historyListDisplayLimit, std::move(pace));
}

// Only neighbouring visits are grouped, so the input must already be in time order. Visits on
// Tuesday 10:00, Tuesday 09:00 and Monday 23:00 give the spans (Tuesday, first 0, count 2) and
// (Monday, first 2, count 1).
std::vector<HistoryDaySpan> historyDaySpans(const std::vector<LibraryVisit>& visits, const Calendar& calendar)
{
    std::vector<HistoryDaySpan> days;
    // A visit within the day of the one before shares its start.
    std::optional<Date> start, end;
    for (size_t index = 0; index < visits.size(); ++index) {
        auto& visit = visits[index];
        // The day is half open: a visit exactly at `end` belongs to the next one. Without both
        // bounds the day is worked out anew for every visit.
        if (!start || !end || visit.visitedAt < *start || visit.visitedAt >= *end) {
            start = calendar.startOfDay(visit.visitedAt);
            // The end is asked of the calendar instead of adding 24 hours, because a day on which
            // the clocks change is shorter or longer than that.
            end = start ? calendar.addingDays(1, *start) : std::nullopt;
        }
        // A moment the calendar cannot place stays with its own instant.
        Date day = start.value_or(visit.visitedAt);
        if (days.empty() || days.back().id != day)
            days.push_back({ day, index, 0 });
        ++days.back().count;
    }
    return days;
}

std::vector<HistoryDay> historyDays(const std::vector<LibraryVisit>& visits, const Calendar& calendar)
{
    std::vector<HistoryDay> days;
    for (auto& span : historyDaySpans(visits, calendar)) {
        // A span holds positions in `visits`, so it turns directly into an iterator range, whose
        // rows are copied into the day.
        auto from = visits.begin() + std::ptrdiff_t(span.first);
        days.push_back({ span.id, { from, from + std::ptrdiff_t(span.count) } });
    }
    return days;
}

void BrowserStore::deleteVisit(int64_t persistentID)
{
    if (launchReadFailed_)
        return;
    auto fetched = modelContext_->fetchVisit(persistentID);
    // A visit that is not found, or that the context no longer holds, changes nothing, and the
    // revision stays as it is.
    if (fetched.items.empty() || !modelContext_->holds(*fetched.items.front()))
        return;
    modelContext_->remove(fetched.items.front());
    save();
    // The revision goes up before the signal, so a listener that reads it sees the new number.
    ++historyRevision_;
    historyRevisionChanged.emit();
}

void BrowserStore::pruneHistory(int days, Date now)
{
    pruneHistory(days, now, Calendar::current());
}

// The cutoff is counted in calendar days back from `now`: with 30 days, visits from before the
// moment 30 days ago go. If the calendar cannot give that moment, nothing is deleted.
void BrowserStore::pruneHistory(int days, Date now, const Calendar& calendar)
{
    if (launchReadFailed_)
        return;
    auto cutoff = calendar.addingDays(-days, now);
    if (!cutoff)
        return;
    std::string error;
    auto deleted = modelContext_->deleteVisitsBefore(*cutoff, &error);
    // An empty result is a failure, while a result of zero means there was nothing old enough.
    // Only a real deletion raises the revision, so lists are not told of a change that did not
    // happen.
    if (!deleted) {
        tabsLog().error("Save failed: {}", error);
        return;
    }
    if (*deleted == 0)
        return;
    ++historyRevision_;
    historyRevisionChanged.emit();
}

} // namespace tavro
