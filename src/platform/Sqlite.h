// A small RAII layer over SQLite: one connection, prepared statements with
// bound parameters (no SQL is ever built from text), and transactions that
// roll back unless committed. Errors come back as values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavro {

struct SqliteError {
    int code = 0; // the primary result code (SQLITE_CORRUPT, SQLITE_BUSY, …)
    std::string message;

    // The file is not a database, or its pages are damaged.
    bool isUnreadableFile() const;
    // The file is fine but cannot be used now: locked, disk full, no
    // permission, an I/O error.
    bool isTransient() const;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&&) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    explicit operator bool() const { return statement_ != nullptr; }

    // Parameters are numbered from 1, as in SQLite.
    SqliteStatement& bind(int index, std::nullopt_t);
    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, int64_t(value)); }
    SqliteStatement& bind(int index, bool value) { return bind(index, int64_t(value ? 1 : 0)); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    SqliteStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    SqliteStatement& bind(int index, const std::vector<uint8_t>& blob);
    template <typename T>
    SqliteStatement& bind(int index, const std::optional<T>& value)
    {
        if (value)
            return bind(index, *value);
        return bind(index, std::nullopt);
    }

    // Steps once: true when a row is ready, false when done. A failure is kept
    // in `error()` and also ends the steps.
    bool step();
    // Runs a statement that returns no rows; gives false on failure.
    bool run();
    void reset();

    bool isNull(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::vector<uint8_t> blob(int column) const;

    const std::optional<SqliteError>& error() const { return error_; }

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3_stmt*, sqlite3*);
    sqlite3_stmt* statement_ = nullptr;
    sqlite3* db_ = nullptr; // not owned: the database outlives its statements
    std::optional<SqliteError> error_;
};

class SqliteDatabase {
public:
    // Opens (and creates) a database file; ":memory:" opens one in memory.
    static std::unique_ptr<SqliteDatabase> open(const std::string& path, SqliteError* error);
    // Opens an existing database file for reading only: a second connection
    // beside the one that writes, for reads on another thread. In WAL mode
    // its reads see the last commit before they began and never wait for
    // the writer.
    static std::unique_ptr<SqliteDatabase> openReadOnly(const std::string& path, SqliteError* error);
    ~SqliteDatabase();

    // Runs fixed SQL of our own (schema, pragmas); never text from outside.
    bool execute(const char* sql, SqliteError* error = nullptr);
    SqliteStatement prepare(const char* sql, SqliteError* error = nullptr);
    SqliteError lastError() const;
    int64_t lastInsertRowID() const;
    // Rows changed by the last statement.
    int64_t changes() const;
    void setBusyTimeout(int milliseconds);
    // The file this connection reads and writes; none for a database in
    // memory, which no second connection can open.
    std::optional<std::string> filename() const;

    class Transaction {
    public:
        // A write transaction takes the write lock at once; a read one
        // takes none and reads one snapshot from its first statement on.
        enum class Access { write, read };
        explicit Transaction(SqliteDatabase&, Access = Access::write);
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();
        bool began() const { return began_; }
        bool commit(SqliteError* error = nullptr);

    private:
        SqliteDatabase& db_;
        bool began_ = false;
        bool done_ = false;
    };

private:
    explicit SqliteDatabase(sqlite3*);
    static std::unique_ptr<SqliteDatabase> openWithFlags(const std::string& path, int flags, SqliteError* error);
    sqlite3* db_;
};

} // namespace tavro
