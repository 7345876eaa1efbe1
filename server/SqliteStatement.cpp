/*
 * Prepares, steps and reads one SQLite statement, turning its failures into StorageError. Columns
 * are read after a Step() that returned true and before the next, which resets the statement once
 * the rows end.
 */
#include "server/SqliteStatement.h"

namespace server {

void FailSqlite(sqlite3* db, const std::string& what) {
    throw StorageError(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
        FailSqlite(db, "prepare " + sql);
    }
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    // Copied before the reset, since later SQLite calls on the connection may overwrite the text.
    const std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(statement_);
    if (rc == SQLITE_DONE) return false;
    throw StorageError("step: " + message);
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length is asked after the text call, which may convert the value; it keeps embedded zero
    // bytes. NULL reads as empty.
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                           : std::string();
}

std::string SqliteStatement::Bytes(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                            : std::string();
}

}  // namespace server
