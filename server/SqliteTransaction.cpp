#include "server/SqliteTransaction.h"

namespace server {

SqliteTransaction::SqliteTransaction(Statements& statements) : statements_(statements) {
    statements_.begin.Run().Done();
}

SqliteTransaction::~SqliteTransaction() {
    sqlite3* db = statements_.commit.db();
    // A failed statement may have ended the transaction already.
    if (!committed_ && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
    statements_.commit.Run().Done();
    committed_ = true;
}

}  // namespace server
