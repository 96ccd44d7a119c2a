/*
 * Keeps one object in memory for each row in use and carries changes between those objects and the
 * SQLite tables. A fetch runs a prepared statement, maps its rows to objects through weak maps
 * keyed by id, then corrects the result with what is still unsaved. Inserting, changing or
 * removing an object puts it in the pending list, which holds it strongly, and signals listeners
 * at once. Nothing reaches the tables until a save writes the whole list in one transaction; a
 * rollback empties the list instead. The persistence state of an object decides what each of these
 * steps does with it.
 */
#include "store/ModelContext.h"

#include "store/StoreSchema.h"

#include <algorithm>
#include <limits>
#include <set>

namespace tavro {

// The context is told first, so listeners of `changed` find a stored or inserted object already
// pending. An object without a context, such as one not inserted yet, only signals its own
// listeners.
void ModelObject::didChange()
{
    if (auto owner = context())
        owner->noteChanged(*this);
    changed.emit();
}

// The statements are prepared once and reused by every call. A read must be reset after its last
// step, also when it failed, or the statement stays in the middle of its old result when it is
// next bound.
struct ModelContext::Statements {
    SqliteStatement selectSpaces, selectFolders, selectEntries, selectTabs, selectArchivedTabs, selectBookmarks;
    SqliteStatement selectVisits, selectVisitPage;
    SqliteStatement selectVisit, selectBookmark;
    SqliteStatement selectInteractionState;
    SqliteStatement upsertSpace, upsertFolder, upsertEntry, upsertTab, upsertVisit, upsertBookmark;
    SqliteStatement deleteSpace, deleteFolder, deleteEntry, deleteTab, deleteVisit, deleteBookmark;
    SqliteStatement upsertInteractionState, deleteInteractionState;
    SqliteStatement maxVisitID, maxBookmarkID;
    SqliteStatement deleteVisitsBefore;
};

namespace {

// NULL and text that does not parse both come out as none, so a damaged optional id costs the row
// that one value and not the whole object.
std::optional<Uuid> optionalUuid(const SqliteStatement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return Uuid::parse(row.text(column));
}

std::optional<Url> optionalUrl(const SqliteStatement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return Url::parse(row.text(column));
}

std::optional<std::string> uuidText(const std::optional<Uuid>& id)
{
    if (!id)
        return std::nullopt;
    return id->string();
}

std::optional<std::string> urlText(const std::optional<Url>& url)
{
    if (!url)
        return std::nullopt;
    return url->string();
}

} // namespace

// Preparing the SQL checks it against the tables, so a store that lacks a table or column is
// refused here and not at the first fetch. The caller gets null without the reason. The context
// has to be owned by a shared pointer, because adopt() hands out weak references to it.
std::shared_ptr<ModelContext> ModelContext::make(std::unique_ptr<SqliteDatabase> db)
{
    auto context = std::shared_ptr<ModelContext>(new ModelContext(std::move(db)));
    SqliteError error;
    if (!context->prepareStatements(&error))
        return nullptr;
    return context;
}

ModelContext::ModelContext(std::unique_ptr<SqliteDatabase> db)
    : db_(std::move(db))
    , statements_(std::make_unique<Statements>())
{
}

ModelContext::~ModelContext()
{
    // Statements must be finalised before the connection closes.
    statements_.reset();
}

bool ModelContext::prepareStatements(SqliteError* error)
{
    auto& s = *statements_;
    // Columns are read by position, so a change to a SELECT list must be matched in the fetch that
    // reads it. Tabs are written with ON CONFLICT DO UPDATE because INSERT OR REPLACE deletes the
    // old row and gives the new one another rowid, and tabs are fetched in rowid order. That
    // update leaves is_private as it was first written.
    struct { SqliteStatement* statement; const char* sql; } all[] = {
        { &s.selectSpaces, "SELECT id, name, color_name, symbol, sort_order, created_at FROM space ORDER BY sort_order, rowid" },
        { &s.selectFolders, "SELECT id, space_id, name, sort_order, is_expanded FROM sidebar_folder ORDER BY sort_order, rowid" },
        { &s.selectEntries, "SELECT id, tab_id, is_pinned, space_id, folder_id, sort_order, home_url FROM sidebar_entry ORDER BY sort_order, rowid" },
        { &s.selectTabs, "SELECT id, url, title, favicon_url, created_at, last_accessed_at, is_archived, is_private FROM tab ORDER BY rowid" },
        { &s.selectArchivedTabs, "SELECT id, url, title, favicon_url, created_at, last_accessed_at, is_archived, is_private FROM tab WHERE is_archived <> 0 ORDER BY rowid" },
        { &s.selectBookmarks, "SELECT id, url, title, created_at FROM bookmark ORDER BY id" },
        { &s.selectVisits, "SELECT id, url, title, visited_at FROM history_entry WHERE visited_at >= ?1 AND visited_at < ?2 ORDER BY visited_at DESC, id DESC LIMIT ?3" },
        // The first condition keeps the read on the index of visit times.
        { &s.selectVisitPage, "SELECT id, url, title, visited_at FROM history_entry WHERE visited_at <= ?1 AND (visited_at < ?1 OR id < ?2) "
                              "ORDER BY visited_at DESC, id DESC LIMIT ?3" },
        { &s.selectVisit, "SELECT id, url, title, visited_at FROM history_entry WHERE id = ?1" },
        { &s.selectBookmark, "SELECT id, url, title, created_at FROM bookmark WHERE id = ?1" },
        { &s.selectInteractionState, "SELECT data FROM tab_interaction_state WHERE tab_id = ?1" },
        { &s.upsertSpace, "INSERT OR REPLACE INTO space (id, name, color_name, symbol, sort_order, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)" },
        { &s.upsertFolder, "INSERT OR REPLACE INTO sidebar_folder (id, space_id, name, sort_order, is_expanded) VALUES (?1, ?2, ?3, ?4, ?5)" },
        { &s.upsertEntry, "INSERT OR REPLACE INTO sidebar_entry (id, tab_id, is_pinned, space_id, folder_id, sort_order, home_url) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)" },
        { &s.upsertTab, "INSERT INTO tab (id, url, title, favicon_url, created_at, last_accessed_at, is_archived, is_private) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                        "ON CONFLICT (id) DO UPDATE SET url = excluded.url, title = excluded.title, favicon_url = excluded.favicon_url, "
                        "created_at = excluded.created_at, last_accessed_at = excluded.last_accessed_at, is_archived = excluded.is_archived" },
        { &s.upsertVisit, "INSERT OR REPLACE INTO history_entry (id, url, title, visited_at) VALUES (?1, ?2, ?3, ?4)" },
        // The address is unique: a second bookmark of one address replaces the first.
        { &s.upsertBookmark, "INSERT OR REPLACE INTO bookmark (id, url, title, created_at) VALUES (?1, ?2, ?3, ?4)" },
        { &s.deleteSpace, "DELETE FROM space WHERE id = ?1" },
        { &s.deleteFolder, "DELETE FROM sidebar_folder WHERE id = ?1" },
        { &s.deleteEntry, "DELETE FROM sidebar_entry WHERE id = ?1" },
        { &s.deleteTab, "DELETE FROM tab WHERE id = ?1" },
        { &s.deleteVisit, "DELETE FROM history_entry WHERE id = ?1" },
        { &s.deleteBookmark, "DELETE FROM bookmark WHERE id = ?1" },
        { &s.deleteVisitsBefore, "DELETE FROM history_entry WHERE visited_at < ?1" },
        { &s.upsertInteractionState, "INSERT OR REPLACE INTO tab_interaction_state (tab_id, data) VALUES (?1, ?2)" },
        { &s.deleteInteractionState, "DELETE FROM tab_interaction_state WHERE tab_id = ?1" },
        // Ids are never reused, also across launches: continue after the
        // highest id the table ever had.
        { &s.maxVisitID, "SELECT MAX(IFNULL((SELECT seq FROM sqlite_sequence WHERE name = 'history_entry'), 0), IFNULL((SELECT MAX(id) FROM history_entry), 0))" },
        { &s.maxBookmarkID, "SELECT MAX(IFNULL((SELECT seq FROM sqlite_sequence WHERE name = 'bookmark'), 0), IFNULL((SELECT MAX(id) FROM bookmark), 0))" },
    };
    // The first statement that cannot be prepared ends the loop, with its error already in
    // `error`; make() then drops the whole context.
    for (auto& item : all) {
        *item.statement = db_->prepare(item.sql, error);
        if (!*item.statement)
            return false;
    }
    // The next id is one above both the highest id ever given and the highest one present. With a
    // recorded sequence of 12 and a highest row of 9 the next visit gets 13; with an empty table
    // that never held a row it gets 1.
    if (s.maxVisitID.step())
        nextVisitID_ = s.maxVisitID.int64(0) + 1;
    s.maxVisitID.reset();
    if (s.maxBookmarkID.step())
        nextBookmarkID_ = s.maxBookmarkID.int64(0) + 1;
    s.maxBookmarkID.reset();
    return true;
}

// Lets one chosen kind of fetch fail without touching the database. The fetches ask this before
// they step their statement, so such a failure gives no rows and no unsaved objects.
bool ModelContext::fetchFails(ModelKind kind, std::string* error) const
{
    if (failingFetch_ != kind)
        return false;
    *error = "The fetch failed.";
    return true;
}

// The held object of that id, or the one `make` reads from its row, which
// the context then holds: one object per row, however often it is fetched.
template <typename Key, typename T, typename Make>
std::shared_ptr<T> ModelContext::mapped(std::unordered_map<Key, std::weak_ptr<T>>& map, const std::type_identity_t<Key>& id, Make&& make)
{
    // A held object is returned as it is and `make` is not called, so unsaved changes are not
    // overwritten by the older row. One whose removal is not saved yet gives null, which hides its
    // row from the fetch. An expired entry falls through and is replaced below.
    if (auto it = map.find(id); it != map.end()) {
        if (auto existing = it->second.lock())
            return existing->persistence() == ModelObject::Persistence::deleted ? nullptr : existing;
    }
    std::shared_ptr<T> object = make();
    if (!object)
        return nullptr;
    // Visits and bookmarks are built without their id, so it is set here. The other kinds get
    // theirs through the constructor.
    if constexpr (std::is_same_v<Key, int64_t>)
        object->persistentID_ = id;
    // A freshly read object is stored but not pending, since it has nothing to write. The map
    // holds it weakly: once its users let go of it, the next fetch builds it again from the row.
    adopt(*object, ModelObject::Persistence::stored);
    map[id] = object;
    return object;
}

// Every row the bound statement gives, made into its object by `row` (none
// for a row that cannot be read), or the failure that stopped the fetch.
template <typename T, typename Row>
FetchResult<T> ModelContext::fetchRows(ModelKind kind, SqliteStatement& q, Row&& row)
{
    FetchResult<T> result;
    std::string error;
    if (fetchFails(kind, &error)) {
        q.reset();
        return { {}, error };
    }
    // A null from `row` skips that row and the fetch goes on, be it unreadable or removed but not
    // saved yet.
    while (q.step()) {
        if (std::shared_ptr<T> object = row(q))
            result.items.push_back(std::move(object));
    }
    // A failed step ends the loop just as the last row does; only the error tells them apart. Rows
    // read before the failure are dropped, so a list that was cut short is not taken for a full
    // one.
    auto failure = q.error();
    q.reset();
    if (failure)
        return { {}, failure->message };
    return result;
}

// Objects inserted since the last save are part of every fetch.
template <typename T>
void ModelContext::mergePending(std::vector<std::shared_ptr<T>>& items, ModelKind kind) const
{
    // Only inserted objects are added. A changed stored object has already come in through its
    // row, and adding it here would list it twice.
    for (auto& object : pending_) {
        if (object->kind() == kind && object->persistence() == ModelObject::Persistence::inserted)
            items.push_back(std::static_pointer_cast<T>(object));
    }
}

template <typename T>
static void sortByOrder(std::vector<std::shared_ptr<T>>& items)
{
    // The order from SQL is not enough, because unsaved objects are appended at the end and an
    // unsaved move is known only in memory. With stored orders 1 and 2 and a new object at 1.5 the
    // result is 1, 1.5, 2. The stable sort keeps equal orders as they came: stored rows first,
    // then new objects in the order they joined the pending list.
    std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return a->order() < b->order(); });
}

FetchResult<Space> ModelContext::fetchSpaces()
{
    auto result = fetchRows<Space>(ModelKind::space, statements_->selectSpaces, [&](SqliteStatement& q) -> std::shared_ptr<Space> {
        auto id = Uuid::parse(q.text(0));
        if (!id)
            return nullptr;
        return mapped(spaces_, *id, [&] {
            return std::make_shared<Space>(*id, q.text(1), q.text(2), q.text(3), q.real(4), dateFromStoredSeconds(q.real(5)));
        });
    });
    // A failed fetch returns before the merge, so the caller never gets unsaved objects alone as
    // if they were the whole list.
    if (result.error)
        return result;
    mergePending(result.items, ModelKind::space);
    sortByOrder(result.items);
    return result;
}

FetchResult<SidebarFolder> ModelContext::fetchFolders()
{
    auto result = fetchRows<SidebarFolder>(ModelKind::sidebarFolder, statements_->selectFolders,
        [&](SqliteStatement& q) -> std::shared_ptr<SidebarFolder> {
            auto id = Uuid::parse(q.text(0));
            auto spaceID = Uuid::parse(q.text(1));
            // A folder needs both its own id and its space's id; a row where either does not parse
            // is left out of the result and stays in the table.
            if (!id || !spaceID)
                return nullptr;
            return mapped(folders_, *id, [&] {
                return std::make_shared<SidebarFolder>(*id, *spaceID, q.text(2), q.real(3), q.int64(4) != 0);
            });
        });
    if (result.error)
        return result;
    mergePending(result.items, ModelKind::sidebarFolder);
    sortByOrder(result.items);
    return result;
}

FetchResult<SidebarEntry> ModelContext::fetchEntries()
{
    auto result = fetchRows<SidebarEntry>(ModelKind::sidebarEntry, statements_->selectEntries,
        [&](SqliteStatement& q) -> std::shared_ptr<SidebarEntry> {
            auto id = Uuid::parse(q.text(0));
            auto tabID = Uuid::parse(q.text(1));
            if (!id || !tabID)
                return nullptr;
            // The space, folder and home address may be missing, and an unreadable value there
            // counts as missing. Only the entry's own id and its tab's id are required.
            return mapped(entries_, *id, [&] {
                return std::make_shared<SidebarEntry>(*id, *tabID, q.int64(2) != 0, optionalUuid(q, 3),
                    optionalUuid(q, 4), q.real(5), optionalUrl(q, 6));
            });
        });
    if (result.error)
        return result;
    mergePending(result.items, ModelKind::sidebarEntry);
    sortByOrder(result.items);
    return result;
}

FetchResult<Tab> ModelContext::fetchTabs(TabFilter filter)
{
    auto& statement = filter == TabFilter::all ? statements_->selectTabs : statements_->selectArchivedTabs;
    auto result = fetchRows<Tab>(ModelKind::tab, statement, [&](SqliteStatement& q) -> std::shared_ptr<Tab> {
        auto id = Uuid::parse(q.text(0));
        if (!id)
            return nullptr;
        return mapped(tabs_, *id, [&] {
            auto made = std::make_shared<Tab>(*id, optionalUrl(q, 1), q.text(2), optionalUrl(q, 3),
                dateFromStoredSeconds(q.real(4)), dateFromStoredSeconds(q.real(5)), q.int64(6) != 0, q.int64(7) != 0);
            // The tab statements do not read the interaction state, which has its own table. The
            // mark records that it has not been read; loadInteractionState reads it for a single
            // tab.
            made->markInteractionStateUnloaded();
            return made;
        });
    });
    if (result.error)
        return result;
    mergePending(result.items, ModelKind::tab);
    if (filter == TabFilter::archivedOnly) {
        // The in-memory state wins over the stored one until it is saved.
        std::erase_if(result.items, [](auto& tab) { return !tab->isArchived(); });
        // A stored tab that was archived since the last save still has is_archived 0 in its row,
        // so the statement misses it and it is added here. New tabs were merged above. The search
        // keeps out a tab that the statement did find and that is pending for another reason, such
        // as a new title.
        for (auto& object : pending_) {
            if (object->kind() == ModelKind::tab && object->persistence() == ModelObject::Persistence::stored) {
                auto tab = std::static_pointer_cast<Tab>(object);
                if (tab->isArchived() && std::find(result.items.begin(), result.items.end(), tab) == result.items.end())
                    result.items.push_back(tab);
            }
        }
    }
    return result;
}

FetchResult<Bookmark> ModelContext::fetchBookmarks()
{
    // Rows already held are not parsed again: every bookmark is fetched
    // whenever the command bar's copy of them is read again.
    auto result = fetchRows<Bookmark>(ModelKind::bookmark, statements_->selectBookmarks,
        [&](SqliteStatement& q) -> std::shared_ptr<Bookmark> {
            return mapped(bookmarks_, q.int64(0), [&]() -> std::shared_ptr<Bookmark> {
                auto url = Url::parse(q.text(1));
                if (!url)
                    return nullptr;
                return std::make_shared<Bookmark>(*url, q.text(2), dateFromStoredSeconds(q.real(3)));
            });
        });
    if (result.error)
        return result;
    // No sort is needed: rows come in id order, and unsaved bookmarks have higher ids, given in
    // the order they were inserted.
    mergePending(result.items, ModelKind::bookmark);
    return result;
}

FetchResult<HistoryEntry> ModelContext::fetchVisits(const VisitQuery& query)
{
    auto& statement = statements_->selectVisits;
    // The range includes its start and excludes its end. A missing bound becomes a number beyond
    // any real time, so one statement serves every query, and SQLite takes a limit of -1 as no
    // limit.
    statement.bind(1, query.visitedSince ? storedSeconds(*query.visitedSince) : -1e300);
    statement.bind(2, query.visitedBefore ? storedSeconds(*query.visitedBefore) : 1e300);
    statement.bind(3, query.limit ? int64_t(*query.limit) : int64_t(-1));
    auto result = fetchRows<HistoryEntry>(ModelKind::historyEntry, statement,
        [&](SqliteStatement& q) -> std::shared_ptr<HistoryEntry> {
            return mapped(visits_, q.int64(0), [&]() -> std::shared_ptr<HistoryEntry> {
                auto url = Url::parse(q.text(1));
                if (!url)
                    return nullptr;
                return std::make_shared<HistoryEntry>(*url, q.text(2), dateFromStoredSeconds(q.real(3)));
            });
        });
    if (result.error)
        return result;

    // Unsaved visits and unsaved changes of their times take part too.
    for (auto& object : pending_) {
        // Unlike mergePending this also takes stored visits, since a changed time can bring one
        // into the range while its row still lies outside.
        if (object->kind() != ModelKind::historyEntry || object->persistence() == ModelObject::Persistence::deleted)
            continue;
        auto visit = std::static_pointer_cast<HistoryEntry>(object);
        if (std::find(result.items.begin(), result.items.end(), visit) == result.items.end())
            result.items.push_back(visit);
    }
    // The reverse case: a row matched by its stored time, but the visit's unsaved time lies
    // outside the range. This also drops the pending visits added above that do not belong.
    std::erase_if(result.items, [&](auto& visit) {
        return (query.visitedSince && visit->visitedAt() < *query.visitedSince)
            || (query.visitedBefore && visit->visitedAt() >= *query.visitedBefore);
    });
    auto newestFirst = [](auto& a, auto& b) {
        if (a->visitedAt() != b->visitedAt())
            return a->visitedAt() > b->visitedAt();
        return a->persistentID() > b->persistentID();
    };
    // The statement reads them in this order already; only unsaved visits
    // can bring them out of it.
    if (!std::is_sorted(result.items.begin(), result.items.end(), newestFirst))
        std::stable_sort(result.items.begin(), result.items.end(), newestFirst);
    // The statement applied the limit before unsaved visits were added, so the list is cut again,
    // after the sort. With a limit of 3, three stored visits and a newer unsaved one, the oldest
    // stored visit drops out.
    if (query.limit && result.items.size() > *query.limit)
        result.items.resize(*query.limit);
    return result;
}

// Reads history newest first as plain rows, without making objects. A page starts after the time
// and id of the last stored row of the page before, not at a row count, so visits added on top
// meanwhile do not shift the pages or repeat rows.
ModelContext::VisitPage ModelContext::fetchVisitPage(const std::optional<VisitCursor>& after, size_t limit)
{
    VisitPage page;
    std::string error;
    if (fetchFails(ModelKind::historyEntry, &error)) {
        page.error = error;
        return page;
    }
    auto& q = statements_->selectVisitPage;
    // Without a cursor, infinity and the highest id let every row pass. With a cursor at time 100
    // and id 7, the row at time 100 with id 6 comes next and the one with id 7 does not return.
    q.bind(1, after ? after->storedVisitedAt : std::numeric_limits<double>::infinity());
    q.bind(2, after ? after->id : std::numeric_limits<int64_t>::max());
    q.bind(3, int64_t(std::max<size_t>(limit, 1)));
    size_t stepped = 0;
    std::optional<VisitCursor> last;
    while (q.step()) {
        ++stepped;
        int64_t id = q.int64(0);
        double stored = q.real(3);
        // The cursor moves on before the row can be skipped, so rows left out below still count as
        // passed. It keeps the number exactly as stored, without a conversion to Date and back
        // that could round it and repeat or lose a row.
        last = VisitCursor { stored, id };
        // A row whose object has unsaved changes or is deleted is read from
        // the object below, or not at all.
        if (auto held = visits_.find(id); held != visits_.end()) {
            auto visit = held->second.lock();
            if (visit && (visit->isPending_ || visit->persistence() == ModelObject::Persistence::deleted))
                continue;
        }
        if (auto url = Url::parse(q.text(1)))
            page.rows.push_back({ id, std::move(*url), q.text(2), dateFromStoredSeconds(stored) });
    }
    auto failure = q.error();
    q.reset();
    if (failure)
        return { {}, std::nullopt, failure->message };
    // The rows stepped are counted, not the rows kept; otherwise a page with skipped rows would
    // look like the last one. If exactly `limit` rows were left, a cursor is still given, and the
    // next page reads no stored row and ends the paging.
    if (stepped >= std::max<size_t>(limit, 1))
        page.next = last;

    // The page spans the times from its last stored row (none: the oldest)
    // up to where the page before ended.
    using Key = std::pair<Date, int64_t>;
    auto keyOf = [](const VisitCursor& cursor) { return Key { dateFromStoredSeconds(cursor.storedVisitedAt), cursor.id }; };
    Key upper = after ? keyOf(*after) : Key { Date::max(), std::numeric_limits<int64_t>::max() };
    Key lower = page.next ? keyOf(*page.next) : Key { Date::min(), std::numeric_limits<int64_t>::min() };
    bool merged = false;
    for (auto& object : pending_) {
        if (object->kind() != ModelKind::historyEntry || object->persistence() == ModelObject::Persistence::deleted)
            continue;
        auto& visit = static_cast<HistoryEntry&>(*object);
        Key key { visit.visitedAt(), visit.persistentID() };
        // The upper end is excluded and the lower end included, so each unsaved visit falls into
        // one page only. If the first page ends at time 100 and id 7, a pending visit with that
        // key belongs to it, and one at time 100 with id 6 belongs to the second.
        if (key >= upper || key < lower)
            continue;
        page.rows.push_back({ visit.persistentID(), visit.url(), visit.title(), visit.visitedAt() });
        merged = true;
    }
    if (merged) {
        std::stable_sort(page.rows.begin(), page.rows.end(), [](const VisitRow& a, const VisitRow& b) {
            return a.visitedAt != b.visitedAt ? a.visitedAt > b.visitedAt : a.id > b.id;
        });
    }
    return page;
}

// An object of this run (inserted, not yet saved) is found in the identity
// map; a stored one is read by its row id.
template <typename T, typename Make>
static FetchResult<T> fetchByPersistentID(std::unordered_map<int64_t, std::weak_ptr<T>>& map, int64_t id,
    SqliteStatement& q, Make&& mapRow)
{
    if (auto it = map.find(id); it != map.end()) {
        if (auto existing = it->second.lock()) {
            auto persistence = existing->persistence();
            // A removed object falls through to its row, which exists until the save; mapped()
            // then gives null for it, so the result is empty and without error, as for an unknown
            // id.
            if (persistence == ModelObject::Persistence::inserted || persistence == ModelObject::Persistence::stored)
                return { { existing }, std::nullopt };
        }
    }
    FetchResult<T> result;
    q.bind(1, id);
    if (q.step()) {
        if (auto object = mapRow(q))
            result.items.push_back(object);
    }
    auto failure = q.error();
    q.reset();
    if (failure)
        return { {}, failure->message };
    return result;
}

FetchResult<HistoryEntry> ModelContext::fetchVisit(int64_t persistentID)
{
    std::string error;
    if (fetchFails(ModelKind::historyEntry, &error))
        return { {}, error };
    return fetchByPersistentID(visits_, persistentID, statements_->selectVisit, [&](SqliteStatement& q) -> std::shared_ptr<HistoryEntry> {
        auto url = Url::parse(q.text(1));
        if (!url)
            return nullptr;
        return mapped(visits_, q.int64(0), [&] {
            return std::make_shared<HistoryEntry>(*url, q.text(2), dateFromStoredSeconds(q.real(3)));
        });
    });
}

FetchResult<Bookmark> ModelContext::fetchBookmark(int64_t persistentID)
{
    std::string error;
    if (fetchFails(ModelKind::bookmark, &error))
        return { {}, error };
    return fetchByPersistentID(bookmarks_, persistentID, statements_->selectBookmark, [&](SqliteStatement& q) -> std::shared_ptr<Bookmark> {
        auto url = Url::parse(q.text(1));
        if (!url)
            return nullptr;
        return mapped(bookmarks_, q.int64(0), [&] {
            return std::make_shared<Bookmark>(*url, q.text(2), dateFromStoredSeconds(q.real(3)));
        });
    });
}

// False for an object of another context, for one removed but not yet saved, and for one never
// inserted.
bool ModelContext::holds(const ModelObject& object) const
{
    auto persistence = object.persistence();
    return object.context_.lock().get() == this
        && (persistence == ModelObject::Persistence::inserted || persistence == ModelObject::Persistence::stored);
}

std::optional<int64_t> ModelContext::deleteVisitsBefore(Date cutoff, std::string* errorDescription)
{
    // Pending changes are saved first, so that unsaved visits have rows and changed times are in
    // the table when the cutoff is applied. If that save fails, nothing is deleted.
    if (!save(errorDescription))
        return std::nullopt;
    auto& statement = statements_->deleteVisitsBefore;
    statement.bind(1, storedSeconds(cutoff));
    // The switch is tested again here because save() returns true without looking at it when
    // nothing is pending.
    if (savesFail_ || !statement.run()) {
        if (errorDescription)
            *errorDescription = savesFail_ ? "The database refused the write." : statement.error()->message;
        return std::nullopt;
    }
    int64_t deleted = db_->changes();
    if (deleted > 0)
        ++saveCount_;
    // Visits still held by someone are brought in line with the table. They do not become pending,
    // as their rows are already gone, and without a context later changes to them are not
    // recorded.
    for (auto& [id, weak] : visits_) {
        auto visit = weak.lock();
        if (visit && visit->persistence() == ModelObject::Persistence::stored && visit->visitedAt() < cutoff) {
            visit->persistence_ = ModelObject::Persistence::deleted;
            visit->context_.reset();
        }
    }
    if (deleted > 0) {
        // One signal with no object stands for all the deleted visits. When no row matched,
        // nothing is signalled and the result is 0.
        objectChanged.emit(ModelKind::historyEntry, nullptr);
        kindChanged.emit(ModelKind::historyEntry);
    }
    return deleted;
}

// None means there is no saved state to use, whether the tab has no row or the read failed.
std::optional<Bytes> ModelContext::loadInteractionState(const Uuid& tabID)
{
    auto& q = statements_->selectInteractionState;
    q.bind(1, tabID.string());
    std::optional<Bytes> state;
    if (q.step())
        state = q.blob(0);
    q.reset();
    return state;
}

void ModelContext::adopt(ModelObject& object, ModelObject::Persistence persistence)
{
    // The reference is weak because the pending list holds objects strongly; a strong one would
    // keep the context and its unsaved objects alive through each other.
    object.context_ = weak_from_this();
    object.persistence_ = persistence;
}

void ModelContext::insert(const std::shared_ptr<ModelObject>& object)
{
    // Null, and an object that is already inserted, stored or deleted, is ignored without a
    // signal.
    if (!object || object->persistence() != ModelObject::Persistence::detached)
        return;
    adopt(*object, ModelObject::Persistence::inserted);
    switch (object->kind()) {
    case ModelKind::space: {
        auto space = std::static_pointer_cast<Space>(object);
        spaces_[space->id()] = space;
        break;
    }
    case ModelKind::sidebarFolder: {
        auto folder = std::static_pointer_cast<SidebarFolder>(object);
        folders_[folder->id()] = folder;
        break;
    }
    case ModelKind::sidebarEntry: {
        auto entry = std::static_pointer_cast<SidebarEntry>(object);
        entries_[entry->id()] = entry;
        break;
    }
    case ModelKind::tab: {
        auto tab = std::static_pointer_cast<Tab>(object);
        tabs_[tab->id()] = tab;
        break;
    }
    case ModelKind::historyEntry: {
        auto visit = std::static_pointer_cast<HistoryEntry>(object);
        // The id is given at insertion and not at the save, so an unsaved visit can already be
        // found and ordered by it. The counter does not go back when the visit is removed or
        // rolled back.
        visit->persistentID_ = nextVisitID_++;
        visits_[visit->persistentID_] = visit;
        break;
    }
    case ModelKind::bookmark: {
        auto bookmark = std::static_pointer_cast<Bookmark>(object);
        bookmark->persistentID_ = nextBookmarkID_++;
        bookmarks_[bookmark->persistentID_] = bookmark;
        break;
    }
    }
    // The flag mirrors membership of the pending list, so an object is listed once however often
    // it changes, without a search.
    if (!object->isPending_) {
        object->isPending_ = true;
        pending_.push_back(object);
    }
    // Signals come last, so a listener that fetches at once already finds the new object.
    objectChanged.emit(object->kind(), object.get());
    kindChanged.emit(object->kind());
}

void ModelContext::remove(const std::shared_ptr<ModelObject>& object)
{
    if (!object || object->context_.lock().get() != this)
        return;
    switch (object->persistence()) {
    case ModelObject::Persistence::detached:
    case ModelObject::Persistence::deleted:
        return;
    case ModelObject::Persistence::inserted:
        // Never written: forgetting it is enough.
        object->persistence_ = ModelObject::Persistence::detached;
        // Detached again, the object may be inserted later; a visit or bookmark then gets a new
        // id.
        object->context_.reset();
        if (object->isPending_) {
            object->isPending_ = false;
            std::erase(pending_, object);
        }
        break;
    case ModelObject::Persistence::stored:
        // The row stays until the save, and so does the context reference, so that rollback can
        // restore the object. If it was already pending for a change, the save sees the deleted
        // state and deletes the row instead of updating it.
        object->persistence_ = ModelObject::Persistence::deleted;
        if (!object->isPending_) {
            object->isPending_ = true;
            pending_.push_back(object);
        }
        break;
    }
    objectChanged.emit(object->kind(), object.get());
    kindChanged.emit(object->kind());
}

void ModelContext::noteChanged(ModelObject& object)
{
    // Changes to a removed object are not recorded, as there is no row left to update.
    if (object.persistence_ != ModelObject::Persistence::stored && object.persistence_ != ModelObject::Persistence::inserted)
        return;
    if (!object.isPending_) {
        object.isPending_ = true;
        // The pending list now keeps the object alive until it is saved, even if everyone else
        // lets go of it. Later changes only signal again.
        pending_.push_back(object.shared_from_this());
    }
    objectChanged.emit(object.kind(), &object);
    kindChanged.emit(object.kind());
}

std::vector<std::shared_ptr<ModelObject>> ModelContext::unsavedObjects(ModelKind kind) const
{
    std::vector<std::shared_ptr<ModelObject>> objects;
    // Covers new, changed and removed objects alike, in the order they became pending; the caller
    // tells them apart by their persistence.
    for (auto& object : pending_) {
        if (object->kind() == kind)
            objects.push_back(object);
    }
    return objects;
}

// Looks only at tabs held in memory, which is enough for a private tab because writeRow gives it
// no row. An unknown or released tab counts as not private.
bool ModelContext::isPrivateTabID(const Uuid& tabID) const
{
    auto it = tabs_.find(tabID);
    if (it == tabs_.end())
        return false;
    auto tab = it->second.lock();
    return tab && tab->isPrivate();
}

bool ModelContext::writeRow(ModelObject& object, SqliteError* error)
{
    auto& s = *statements_;
    // The values are read from the object at save time, so many changes between two saves cost one
    // write. On failure `error` is filled and the caller must give up the whole transaction.
    bool deleting = object.persistence() == ModelObject::Persistence::deleted;
    auto run = [&](SqliteStatement& statement) {
        if (statement.run())
            return true;
        *error = *statement.error();
        return false;
    };
    switch (object.kind()) {
    case ModelKind::space: {
        auto& space = static_cast<Space&>(object);
        if (deleting)
            return run(s.deleteSpace.bind(1, space.id().string()));
        return run(s.upsertSpace.bind(1, space.id().string()).bind(2, space.name()).bind(3, space.colorName())
                       .bind(4, space.symbol()).bind(5, space.order()).bind(6, storedSeconds(space.createdAt())));
    }
    case ModelKind::sidebarFolder: {
        auto& folder = static_cast<SidebarFolder&>(object);
        if (deleting)
            return run(s.deleteFolder.bind(1, folder.id().string()));
        return run(s.upsertFolder.bind(1, folder.id().string()).bind(2, folder.spaceID().string())
                       .bind(3, folder.name()).bind(4, folder.order()).bind(5, folder.isExpanded()));
    }
    case ModelKind::sidebarEntry: {
        auto& entry = static_cast<SidebarEntry&>(object);
        if (deleting)
            return run(s.deleteEntry.bind(1, entry.id().string()));
        // A private tab leaves no trace, not even its row in the sidebar.
        if (isPrivateTabID(entry.tabID()))
            return true;
        return run(s.upsertEntry.bind(1, entry.id().string()).bind(2, entry.tabID().string())
                       .bind(3, entry.isPinned()).bind(4, uuidText(entry.spaceID())).bind(5, uuidText(entry.folderID()))
                       .bind(6, entry.order()).bind(7, urlText(entry.homeURL())));
    }
    case ModelKind::tab: {
        auto& tab = static_cast<Tab&>(object);
        if (deleting) {
            // The interaction state lives in its own table and goes with the tab. If the first
            // delete fails the second is not tried.
            return run(s.deleteTab.bind(1, tab.id().string()))
                && run(s.deleteInteractionState.bind(1, tab.id().string()));
        }
        // Reported as success, so that a private tab does not make the save of everything else
        // fail.
        if (tab.isPrivate())
            return true;
        if (!run(s.upsertTab.bind(1, tab.id().string()).bind(2, urlText(tab.url())).bind(3, tab.title())
                     .bind(4, urlText(tab.faviconURL())).bind(5, storedSeconds(tab.createdAt()))
                     .bind(6, storedSeconds(tab.lastAccessedAt())).bind(7, tab.isArchived()).bind(8, false)))
            return false;
        // The state is written only when it changed, so a new title or access time does not write
        // it again. A state changed to none removes its row.
        if (tab.interactionStateChanged()) {
            const auto& state = tab.interactionState();
            if (state)
                return run(s.upsertInteractionState.bind(1, tab.id().string()).bind(2, *state));
            return run(s.deleteInteractionState.bind(1, tab.id().string()));
        }
        return true;
    }
    case ModelKind::historyEntry: {
        auto& visit = static_cast<HistoryEntry&>(object);
        if (deleting)
            return run(s.deleteVisit.bind(1, visit.persistentID()));
        return run(s.upsertVisit.bind(1, visit.persistentID()).bind(2, visit.url().string()).bind(3, visit.title())
                       .bind(4, storedSeconds(visit.visitedAt())));
    }
    case ModelKind::bookmark: {
        auto& bookmark = static_cast<Bookmark&>(object);
        if (deleting)
            return run(s.deleteBookmark.bind(1, bookmark.persistentID()));
        return run(s.upsertBookmark.bind(1, bookmark.persistentID()).bind(2, bookmark.url().string())
                       .bind(3, bookmark.title()).bind(4, storedSeconds(bookmark.createdAt())));
    }
    }
    return true;
}

void ModelContext::rollback()
{
    std::set<ModelKind> touched;
    // The list is emptied first, so every object is out of it before any listener runs. Removed
    // objects count as stored again and new ones as never inserted; no row is read again here.
    for (auto& object : std::exchange(pending_, {})) {
        object->isPending_ = false;
        touched.insert(object->kind());
        switch (object->persistence_) {
        case ModelObject::Persistence::deleted:
            object->persistence_ = ModelObject::Persistence::stored;
            break;
        case ModelObject::Persistence::inserted:
            object->persistence_ = ModelObject::Persistence::detached;
            object->context_.reset();
            break;
        case ModelObject::Persistence::stored:
        case ModelObject::Persistence::detached:
            break;
        }
        if (object->kind() == ModelKind::tab && object->persistence_ == ModelObject::Persistence::stored) {
            auto& tab = static_cast<Tab&>(*object);
            if (tab.interactionStateChanged()) {
                // Clears the mark of an unsaved state and then counts the state as not read, so
                // that the stored one is what gets loaded next.
                tab.markInteractionStateSaved();
                tab.markInteractionStateUnloaded();
            }
        }
    }
    // Signals wait until every object has settled, and each kind is announced once, with no
    // object, however many were touched.
    for (auto kind : touched) {
        objectChanged.emit(kind, nullptr);
        kindChanged.emit(kind);
    }
}

bool ModelContext::save(std::string* errorDescription)
{
    // With nothing pending this is a success without a transaction, and the save count stays as it
    // was.
    if (pending_.empty())
        return true;
    auto fail = [&](const std::string& message) {
        if (errorDescription)
            *errorDescription = message;
        return false;
    };
    if (savesFail_)
        return fail("The database refused the write.");

    SqliteDatabase::Transaction transaction(*db_);
    if (!transaction.began())
        return fail(db_->lastError().message);
    SqliteError error;
    // All or nothing: the first row that fails ends the save before the commit. The pending list
    // and the objects' states are untouched by then, so a later save tries the same objects again.
    for (auto& object : pending_) {
        if (!writeRow(*object, &error))
            return fail(error.message);
    }
    if (!transaction.commit(&error))
        return fail(error.message);

    rowsWritten_ = pending_.size();
    ++saveCount_;
    // States change only after the commit, when the rows are known to be written. A removed object
    // keeps the deleted state and loses its context, so it cannot be inserted again.
    for (auto& object : pending_) {
        object->isPending_ = false;
        if (object->persistence_ == ModelObject::Persistence::deleted) {
            object->context_.reset();
        } else {
            object->persistence_ = ModelObject::Persistence::stored;
            // Without this the unchanged state would be written again each time the tab is saved.
            if (object->kind() == ModelKind::tab)
                static_cast<Tab&>(*object).markInteractionStateSaved();
        }
    }
    // Releases the strong references: an object nobody else uses ends here, and its map entry
    // expires until a fetch reads the row again.
    pending_.clear();
    return true;
}

} // namespace tavro
