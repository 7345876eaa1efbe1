// A prepared SQLite statement, reset after every use so that it holds no read snapshot open.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "server/StorageSchema.h"

namespace server {

// Throws StorageError with what failed and SQLite's word on it.
[[noreturn]] void FailSqlite(sqlite3* db, const std::string& what);

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement() { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds the arguments in order and returns a cursor over the rows.
    template <class... Args>
    SqliteStatement& Run(const Args&... args) {
        Reset();
        int index = 1;
        (Bind(index++, args), ...);
        return *this;
    }
    SqliteStatement& Run(const std::vector<schema::Value>& values) {
        Reset();
        int index = 1;
        for (const schema::Value& value : values) std::visit([&](const auto& v) { Bind(index++, v); }, value);
        return *this;
    }
    bool Step();
    void Done() {
        while (Step()) {
        }
    }
    // Rows the last statement changed.
    [[nodiscard]] std::int64_t Changes() const { return sqlite3_changes64(db_); }
    [[nodiscard]] sqlite3* db() const { return db_; }
    [[nodiscard]] std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    [[nodiscard]] std::string Text(int column) const;
    [[nodiscard]] std::string Bytes(int column) const;

private:
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    void Bind(int index, std::int64_t value) { Check(sqlite3_bind_int64(statement_, index, value)); }
    void Bind(int index, const std::string& value) {
        Check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void Bind(int index, const schema::Bytes& value) {
        Check(sqlite3_bind_blob64(statement_, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT));
    }
    void Check(int rc) {
        if (rc != SQLITE_OK) FailSqlite(db_, "bind");
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace server
