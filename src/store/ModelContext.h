// The one context through which the browser store reads and writes the six
// models. It keeps one object per stored row (an identity map), remembers
// which objects changed, and writes exactly those in one transaction when
// saved. Fetches see the context's unsaved changes, as the store expects.
#pragma once

#include "platform/Sqlite.h"
#include "platform/Uuid.h"
#include "store/Bookmark.h"
#include "store/HistoryEntry.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"
#include "store/Space.h"
#include "store/Tab.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace tavro {

template <typename T>
struct FetchResult {
    std::vector<std::shared_ptr<T>> items;
    std::optional<std::string> error; // set when the fetch failed; items are then empty

    bool ok() const { return !error; }
};

class ModelContext : public std::enable_shared_from_this<ModelContext> {
public:
    // Takes the database with its schema in place.
    static std::shared_ptr<ModelContext> make(std::unique_ptr<SqliteDatabase>);
    ~ModelContext();

    // Sidebar models, sorted ascending by their order key.
    FetchResult<Space> fetchSpaces();
    FetchResult<SidebarFolder> fetchFolders();
    FetchResult<SidebarEntry> fetchEntries();

    enum class TabFilter { all, archivedOnly };
    // Tabs in the order they were stored.
    FetchResult<Tab> fetchTabs(TabFilter = TabFilter::all);
    FetchResult<Bookmark> fetchBookmarks();

    struct VisitQuery {
        std::optional<size_t> limit;
        std::optional<Date> visitedSince; // inclusive
        std::optional<Date> visitedBefore; // exclusive
    };
    // Visits, newest first.
    FetchResult<HistoryEntry> fetchVisits(const VisitQuery&);

    // One page of the visits, newest first, as plain values: no object is
    // made for a row the context does not hold. A page goes on where the
    // page before ended (from the newest visit without a cursor) and holds
    // at most `limit` stored rows; unsaved visits and unsaved changes take
    // part as they do in `fetchVisits`, each in the one page its time falls
    // in, so the pages read one after another give every visit once.
    struct VisitRow {
        int64_t id;
        Url url;
        std::string title;
        Date visitedAt;
    };
    struct VisitCursor {
        double storedVisitedAt;
        int64_t id;
    };
    struct VisitPage {
        std::vector<VisitRow> rows;
        std::optional<VisitCursor> next; // none after the last page
        std::optional<std::string> error; // set when the read failed; rows are then empty
    };
    VisitPage fetchVisitPage(const std::optional<VisitCursor>& after, size_t limit);

    // One visit or bookmark by its persistent id: empty when there is none or
    // it was deleted.
    FetchResult<HistoryEntry> fetchVisit(int64_t persistentID);
    FetchResult<Bookmark> fetchBookmark(int64_t persistentID);

    // Whether the object belongs to this context and is not deleted.
    bool holds(const ModelObject&) const;

    // Told whenever an object of that kind is inserted, changed or removed,
    // also by a bulk delete: what readers that keep copies listen to.
    sigc::signal<void(ModelKind)> kindChanged;
    // Told just before each `kindChanged` which object it was, or none when
    // a bulk delete changed many: readers that keep copies of many objects
    // read again only what changed.
    sigc::signal<void(ModelKind, ModelObject*)> objectChanged;

    void insert(const std::shared_ptr<ModelObject>&);
    void remove(const std::shared_ptr<ModelObject>&);
    bool hasChanges() const { return !pending_.empty(); }
    // The objects of that kind inserted, changed or removed since the last
    // save: what a read of the file through another connection lacks.
    std::vector<std::shared_ptr<ModelObject>> unsavedObjects(ModelKind) const;

    // The file a second, read-only connection may open to read the saved
    // rows off the main thread; none for a store in memory, which only this
    // context's connection can read.
    std::optional<std::string> storeFile() const { return db_->filename(); }

    // Writes every changed row in one transaction. On failure nothing is
    // written, the changes stay pending and the next save tries again.
    bool save(std::string* errorDescription = nullptr);

    // Drops every unsaved change in memory: deleted objects are stored again,
    // inserted ones leave the context, and changed tabs read their saved
    // interaction state again when next asked. Other changed fields keep
    // their new values, so a caller rolls back only changes of those kinds
    // (a clear right after a save that wrote everything else).
    void rollback();

    // Deletes every stored visit older than the date in one statement; visits
    // held in memory that it removed are marked deleted. Unsaved changes are
    // written first so the statement sees the visits as they are now.
    // Gives the number of visits deleted, or none when the write failed.
    std::optional<int64_t> deleteVisitsBefore(Date, std::string* errorDescription = nullptr);

    // Reads a tab's saved interaction state from its own table.
    std::optional<Bytes> loadInteractionState(const Uuid& tabID);

    // Seams for tests and benchmarks.
    void setFetchFailureForTesting(std::optional<ModelKind> kind) { failingFetch_ = kind; }
    void setSaveFailureForTesting(bool fails) { savesFail_ = fails; }
    int saveCount() const { return saveCount_; }
    size_t rowsWrittenBySave() const { return rowsWritten_; }

private:
    friend class ModelObject;
    explicit ModelContext(std::unique_ptr<SqliteDatabase>);
    bool prepareStatements(SqliteError*);
    void noteChanged(ModelObject&);
    void adopt(ModelObject&, ModelObject::Persistence);
    bool fetchFails(ModelKind, std::string* error) const;
    bool writeRow(ModelObject&, SqliteError*);
    bool isPrivateTabID(const Uuid& tabID) const;

    template <typename Key, typename T, typename Make>
    std::shared_ptr<T> mapped(std::unordered_map<Key, std::weak_ptr<T>>&, const std::type_identity_t<Key>&, Make&&);
    template <typename T, typename Row>
    FetchResult<T> fetchRows(ModelKind, SqliteStatement&, Row&&);
    template <typename T>
    void mergePending(std::vector<std::shared_ptr<T>>&, ModelKind) const;

    std::unique_ptr<SqliteDatabase> db_;
    struct Statements;
    std::unique_ptr<Statements> statements_;

    std::vector<std::shared_ptr<ModelObject>> pending_;
    std::unordered_map<Uuid, std::weak_ptr<Space>> spaces_;
    std::unordered_map<Uuid, std::weak_ptr<SidebarFolder>> folders_;
    std::unordered_map<Uuid, std::weak_ptr<SidebarEntry>> entries_;
    std::unordered_map<Uuid, std::weak_ptr<Tab>> tabs_;
    std::unordered_map<int64_t, std::weak_ptr<HistoryEntry>> visits_;
    std::unordered_map<int64_t, std::weak_ptr<Bookmark>> bookmarks_;
    int64_t nextVisitID_ = 1;
    int64_t nextBookmarkID_ = 1;

    std::optional<ModelKind> failingFetch_;
    bool savesFail_ = false;
    int saveCount_ = 0;
    size_t rowsWritten_ = 0;
};

} // namespace tavro
