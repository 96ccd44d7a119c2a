#include "store/StoreSnapshot.h"

#include "platform/Logger.h"
#include "platform/Sqlite.h"
#include "store/StoreSchema.h"

namespace tavro {

std::optional<StoreSnapshot> StoreSnapshot::read(const std::string& storeFile, Parts parts)
{
    SqliteError error;
    auto fail = [&](const SqliteError& failure) -> std::optional<StoreSnapshot> {
        persistenceLog().error("Reading the history and bookmarks failed: {}", failure.message);
        return std::nullopt;
    };
    auto db = SqliteDatabase::openReadOnly(storeFile, &error);
    if (!db)
        return fail(error);
    // The writer's checkpoint may hold the file for a moment; a worker can
    // wait for it.
    db->setBusyTimeout(2000);
    auto visits = db->prepare(
        "SELECT id, url, title, visited_at FROM history_entry ORDER BY visited_at DESC, id DESC LIMIT ?1", &error);
    if (!visits)
        return fail(error);
    auto bookmarks = db->prepare("SELECT id, url, title, created_at FROM bookmark ORDER BY id", &error);
    if (!bookmarks)
        return fail(error);

    // One snapshot for both tables: a save between the two reads must not
    // show one half of it.
    SqliteDatabase::Transaction snapshot(*db, SqliteDatabase::Transaction::Access::read);
    if (!snapshot.began())
        return fail(db->lastError());
    StoreSnapshot read;
    visits.bind(1, int64_t(parts.visitLimit));
    while (parts.visitLimit > 0 && visits.step())
        read.visits.push_back({ visits.int64(0), visits.text(1), visits.text(2), dateFromStoredSeconds(visits.real(3)) });
    if (visits.error())
        return fail(*visits.error());
    while (parts.bookmarks && bookmarks.step()) {
        read.bookmarks.push_back(
            { bookmarks.int64(0), bookmarks.text(1), bookmarks.text(2), dateFromStoredSeconds(bookmarks.real(3)) });
    }
    if (bookmarks.error())
        return fail(*bookmarks.error());
    return read;
}

} // namespace tavro
