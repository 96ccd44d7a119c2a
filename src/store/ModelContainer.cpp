#include "store/ModelContainer.h"

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "store/StoreSchema.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tavro {

namespace {

using OpenFailure = ModelContainer::OpenFailure;

std::optional<int64_t> pragmaValue(SqliteDatabase& db, const char* sql, SqliteError* error)
{
    auto statement = db.prepare(sql, error);
    if (!statement)
        return std::nullopt;
    if (!statement.step()) {
        if (statement.error())
            *error = *statement.error();
        else
            *error = { SQLITE_ERROR, "no result" };
        return std::nullopt;
    }
    return statement.int64(0);
}

OpenFailure classify(const SqliteError& error)
{
    return error.isUnreadableFile() ? OpenFailure::unreadable : OpenFailure::unusable;
}

// Brings a freshly opened database to our schema: creates it in an empty
// file, accepts a store of ours at our version, refuses anything else.
bool prepareSchema(SqliteDatabase& db, ModelContainer::OpenError* error)
{
    SqliteError sqliteError;
    auto fail = [&](OpenFailure failure, std::string description) {
        if (error)
            *error = { failure, std::move(description) };
        return false;
    };

    auto applicationID = pragmaValue(db, "PRAGMA application_id", &sqliteError);
    if (!applicationID)
        return fail(classify(sqliteError), sqliteError.message);
    auto version = pragmaValue(db, "PRAGMA user_version", &sqliteError);
    if (!version)
        return fail(classify(sqliteError), sqliteError.message);
    auto objects = pragmaValue(db, "SELECT count(*) FROM sqlite_master", &sqliteError);
    if (!objects)
        return fail(classify(sqliteError), sqliteError.message);

    if (*objects == 0 && *applicationID == 0 && *version == 0) {
        SqliteDatabase::Transaction transaction(db);
        if (!transaction.began())
            return fail(classify(db.lastError()), db.lastError().message);
        if (!db.execute(storeSchemaSQL, &sqliteError))
            return fail(classify(sqliteError), sqliteError.message);
        auto meta = db.prepare("INSERT INTO store_metadata (key, value) VALUES ('schemaVersion', ?1)", &sqliteError);
        if (!meta || !meta.bind(1, storeSchemaVersionText).run())
            return fail(classify(sqliteError), sqliteError.message);
        // Pragmas take no parameters; these are our own constants.
        std::string pragmas = "PRAGMA application_id = " + std::to_string(storeApplicationID)
            + "; PRAGMA user_version = " + std::to_string(storeSchemaVersion) + ";";
        if (!db.execute(pragmas.c_str(), &sqliteError))
            return fail(classify(sqliteError), sqliteError.message);
        if (!transaction.commit(&sqliteError))
            return fail(classify(sqliteError), sqliteError.message);
        return true;
    }
    if (*applicationID != storeApplicationID || *version != storeSchemaVersion)
        return fail(OpenFailure::unreadable, "The file is not a Tavro store of this version.");
    return true;
}

// A file that does not even start like a database is refused before SQLite
// opens it: opening would let SQLite tidy up the companion files we are
// about to move aside with it.
bool startsLikeADatabase(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error) || std::filesystem::file_size(file, error) == 0)
        return true;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return true; // unreadable for now: SQLite will tell why
    char header[16] = {};
    stream.read(header, sizeof header);
    return stream.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
}

} // namespace

std::shared_ptr<ModelContainer> ModelContainer::inMemory()
{
    SqliteError error;
    auto db = SqliteDatabase::open(":memory:", &error);
    std::shared_ptr<ModelContext> context;
    if (db && prepareSchema(*db, nullptr))
        context = ModelContext::make(std::move(db));
    if (!context) {
        // Nothing can be kept even in memory: SQLite itself is unusable.
        std::abort();
    }
    auto container = std::shared_ptr<ModelContainer>(new ModelContainer());
    container->context_ = std::move(context);
    return container;
}

std::shared_ptr<ModelContainer> ModelContainer::openOnDisk(const std::filesystem::path& storeFile, OpenError* error)
{
    std::error_code ignored;
    std::filesystem::create_directories(storeFile.parent_path(), ignored);

    if (!startsLikeADatabase(storeFile)) {
        if (error)
            *error = { OpenFailure::unreadable, "The file is not a database." };
        return nullptr;
    }
    SqliteError sqliteError;
    auto db = SqliteDatabase::open(storeFile.string(), &sqliteError);
    if (!db) {
        if (error)
            *error = { classify(sqliteError), sqliteError.message };
        return nullptr;
    }
    // A store held by someone else is waited for briefly, never at length:
    // launch must not hang on it.
    db->setBusyTimeout(250);
    if (!db->execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", &sqliteError)) {
        if (error)
            *error = { classify(sqliteError), sqliteError.message };
        return nullptr;
    }
    if (!prepareSchema(*db, error))
        return nullptr;
    // Make sure this run can write before trusting the file with its changes.
    {
        SqliteDatabase::Transaction probe(*db);
        if (!probe.began() || !probe.commit(&sqliteError)) {
            auto failure = probe.began() ? sqliteError : db->lastError();
            if (error)
                *error = { classify(failure), failure.message };
            return nullptr;
        }
    }
    auto context = ModelContext::make(std::move(db));
    if (!context) {
        if (error)
            *error = { OpenFailure::unreadable, "The store's tables do not match this version." };
        return nullptr;
    }
    auto container = std::shared_ptr<ModelContainer>(new ModelContainer());
    container->context_ = std::move(context);
    container->storeFile_ = storeFile;
    return container;
}

std::filesystem::path defaultStoreFile()
{
    return dataDirectory() / "default.store";
}

void moveStoreAside(const std::filesystem::path& storeFile, Date now)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    for (const char* suffix : { "", "-wal", "-shm" }) {
        std::filesystem::path source = storeFile.string() + suffix;
        std::error_code error;
        if (!std::filesystem::exists(source, error))
            continue;
        std::filesystem::path target = storeFile.string() + ".unreadable-" + std::to_string(seconds) + suffix;
        std::filesystem::rename(source, target, error);
    }
}

std::shared_ptr<ModelContainer> openModelContainer(const std::filesystem::path& storeFile, const DateSupplier& now)
{
    ModelContainer::OpenError error;
    if (auto container = ModelContainer::openOnDisk(storeFile, &error))
        return container;

    if (error.failure == ModelContainer::OpenFailure::unusable) {
        // The file may be perfectly good (another program holds it, the disk
        // is full): moving it aside would lose everything in it. Keep it and
        // let this run save nothing.
        persistenceLog().error("Store could not be used, keeping it and saving nothing this session: {}", error.description);
        auto container = ModelContainer::inMemory();
        container->keptStoreError_ = error.description;
        return container;
    }

    persistenceLog().error("Store failed to open, moving it aside: {}", error.description);
    moveStoreAside(storeFile, now());
    if (auto container = ModelContainer::openOnDisk(storeFile, &error))
        return container;
    persistenceLog().fault("Fresh store failed to open, using in-memory: {}", error.description);
    return ModelContainer::inMemory();
}

} // namespace tavro
