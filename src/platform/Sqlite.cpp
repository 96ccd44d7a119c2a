/*
 * Wraps SQLite's C interface in objects that own a connection or a prepared statement and release
 * it when destroyed. A connection prepares statements; a statement is bound, then stepped or run,
 * and its columns are read while it stands on a row. Failures are reported as a primary result
 * code with SQLite's message. Connections are opened without SQLite's own mutex, so two threads
 * must not use one connection, or its statements, at the same time.
 */
#include "platform/Sqlite.h"

#include <sqlite3.h>
#include <utility>

namespace tavro {

bool SqliteError::isUnreadableFile() const
{
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff is 11, SQLITE_CORRUPT.
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

bool SqliteError::isTransient() const
{
    return !isUnreadableFile();
}

namespace {

SqliteError errorOf(sqlite3* db, int code)
{
    // sqlite3_errmsg describes the connection's latest call, so this must run before anything else
    // uses the connection. Without a handle only the code's general text is available.
    return { code & 0xff, db ? sqlite3_errmsg(db) : sqlite3_errstr(code) };
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3_stmt* statement, sqlite3* db)
    : statement_(statement)
    , db_(db)
{
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr))
    , db_(other.db_)
    , error_(std::move(other.error_))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this check a self-assignment would finalize the statement and then keep the dangling
    // pointer.
    if (this != &other) {
        if (statement_)
            sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        db_ = other.db_;
        error_ = std::move(other.error_);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    if (statement_)
        sqlite3_finalize(statement_);
}

// Parameters count from 1, whereas the column readers below count from 0.
SqliteStatement& SqliteStatement::bind(int index, std::nullopt_t)
{
    sqlite3_bind_null(statement_, index);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value)
{
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value)
{
    sqlite3_bind_double(statement_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the view need not outlive
    // the call.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::vector<uint8_t>& blob)
{
    sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
    return *this;
}

// False means either the end of the rows or a failure; only `error_` tells them apart.
bool SqliteStatement::step()
{
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        error_ = errorOf(db_, rc);
    return false;
}

// Steps once, so a first row counts as success and any further rows are dropped by the reset.
// Parameters must be bound again before the next run.
bool SqliteStatement::run()
{
    error_.reset();
    bool gaveRow = step();
    bool ok = !error_;
    (void)gaveRow;
    reset();
    return ok;
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bindings; clearing them makes a parameter left unbound next time
    // NULL instead of its old value.
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

std::string SqliteStatement::text(int column) const
{
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!data)
        return {};
    // The size is asked after the text, because fetching the text may convert the value and change
    // its length.
    return std::string(data, size_t(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> SqliteStatement::optionalText(int column) const
{
    // Checked before reading, since a column's type is undefined once its value has been
    // converted.
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::vector<uint8_t> SqliteStatement::blob(int column) const
{
    auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    if (!data || size <= 0)
        return {};
    return std::vector<uint8_t>(data, data + size);
}

SqliteDatabase::SqliteDatabase(sqlite3* db)
    : db_(db)
{
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::openWithFlags(const std::string& path, int flags, SqliteError* error)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorOf(db, rc);
        // A failed open usually still yields a handle, which must be closed, but only after its
        // message has been read.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db));
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const std::string& path, SqliteError* error)
{
    return openWithFlags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::openReadOnly(const std::string& path, SqliteError* error)
{
    return openWithFlags(path, SQLITE_OPEN_READONLY, error);
}

SqliteDatabase::~SqliteDatabase()
{
    // With statements still unfinalized, close_v2 defers the real close until the last of them is
    // finalized.
    sqlite3_close_v2(db_);
}

bool SqliteDatabase::execute(const char* sql, SqliteError* error)
{
    // SQLite allocates this message, so it is freed here once used.
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = { rc & 0xff, message ? message : sqlite3_errstr(rc) };
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqliteStatement SqliteDatabase::prepare(const char* sql, SqliteError* error)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorOf(db_, rc);
        return {};
    }
    return SqliteStatement(statement, db_);
}

SqliteError SqliteDatabase::lastError() const
{
    return errorOf(db_, sqlite3_extended_errcode(db_));
}

int64_t SqliteDatabase::lastInsertRowID() const
{
    return sqlite3_last_insert_rowid(db_);
}

int64_t SqliteDatabase::changes() const
{
    return sqlite3_changes64(db_);
}

void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(db_, milliseconds);
}

std::optional<std::string> SqliteDatabase::filename() const
{
    const char* name = sqlite3_db_filename(db_, "main");
    // In-memory and temporary databases have an empty name.
    if (!name || !*name)
        return std::nullopt;
    return std::string(name);
}

SqliteDatabase::Transaction::Transaction(SqliteDatabase& db, Access access)
    : db_(db)
{
    // IMMEDIATE takes the write lock now, so contention shows here and not at a later write. If
    // BEGIN fails, as it does inside another transaction, `began_` stays false and the destructor
    // leaves the outer transaction alone.
    began_ = db_.execute(access == Access::write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

SqliteDatabase::Transaction::~Transaction()
{
    if (began_ && !done_)
        db_.execute("ROLLBACK");
}

bool SqliteDatabase::Transaction::commit(SqliteError* error)
{
    if (!began_ || done_)
        return false;
    if (!db_.execute("COMMIT", error)) {
        // A failed COMMIT can leave the transaction open; end it so that the
        // connection is usable for the next attempt.
        db_.execute("ROLLBACK");
        done_ = true;
        return false;
    }
    done_ = true;
    return true;
}

} // namespace tavro
