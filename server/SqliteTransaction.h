// One write transaction on a SQLite connection: begun when made, rolled back when it goes out
// of scope uncommitted, as when the work in it throws.
#pragma once

#include <sqlite3.h>

#include "server/SqliteStatement.h"

namespace server {

class SqliteTransaction {
public:
    // BEGIN IMMEDIATE and COMMIT, prepared once a connection: a round parses neither.
    struct Statements {
        explicit Statements(sqlite3* db) : begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT") {}
        SqliteStatement begin, commit;
    };

    // Throws StorageError when it cannot begin, as when another connection holds the file.
    explicit SqliteTransaction(Statements& statements);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Throws StorageError; the destructor then rolls back what COMMIT left open.
    void Commit();

private:
    Statements& statements_;
    bool committed_ = false;
};

}  // namespace server
