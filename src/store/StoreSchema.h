// The database layout of the six models; private to store/.
//
// The layout is version 1 of the store ("1.0.0"): changing a table means a
// new `storeSchemaVersion` and a migration, since existing stores rely on it.
#pragma once

#include "platform/Scheduler.h"

#include <chrono>
#include <cstdint>

namespace tavro {

// Marks a database as ours ("Tavr"), so that another program's SQLite file is
// never mistaken for a store of ours.
inline constexpr int32_t storeApplicationID = 0x54617672;
inline constexpr int32_t storeSchemaVersion = 1;
inline constexpr const char* storeSchemaVersionText = "1.0.0";

inline constexpr const char* storeSchemaSQL = R"SQL(
CREATE TABLE tab (
    id TEXT PRIMARY KEY NOT NULL,
    url TEXT,
    title TEXT NOT NULL,
    favicon_url TEXT,
    created_at REAL NOT NULL,
    last_accessed_at REAL NOT NULL,
    is_archived INTEGER NOT NULL,
    is_private INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE tab_interaction_state (
    tab_id TEXT PRIMARY KEY NOT NULL,
    data BLOB NOT NULL
);
CREATE TABLE history_entry (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    url TEXT NOT NULL,
    title TEXT NOT NULL,
    visited_at REAL NOT NULL
);
CREATE INDEX history_entry_visited_at ON history_entry (visited_at);
CREATE TABLE bookmark (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    url TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL,
    created_at REAL NOT NULL
);
CREATE TABLE space (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    color_name TEXT NOT NULL,
    symbol TEXT NOT NULL,
    sort_order REAL NOT NULL,
    created_at REAL NOT NULL
);
CREATE TABLE sidebar_folder (
    id TEXT PRIMARY KEY NOT NULL,
    space_id TEXT NOT NULL,
    name TEXT NOT NULL,
    sort_order REAL NOT NULL,
    is_expanded INTEGER NOT NULL
);
CREATE TABLE sidebar_entry (
    id TEXT PRIMARY KEY NOT NULL,
    tab_id TEXT NOT NULL,
    is_pinned INTEGER NOT NULL,
    space_id TEXT,
    folder_id TEXT,
    sort_order REAL NOT NULL,
    home_url TEXT
);
CREATE TABLE store_metadata (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
)SQL";

// Dates are stored as seconds since 1970.
inline double storedSeconds(Date date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

inline Date dateFromStoredSeconds(double seconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace tavro
