#include "server/Storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace server {

namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw StorageError(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw StorageError(std::string(sql) + ": " + text);
    }
}

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  key INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE,
  user_name TEXT NOT NULL,
  money INTEGER NOT NULL,
  record_view_count INTEGER NOT NULL,
  ad_view_count INTEGER NOT NULL,
  ad_view_renewal_time INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS rounds (
  key INTEGER PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES players(key),
  die1 INTEGER NOT NULL,
  die2 INTEGER NOT NULL,
  die3 INTEGER NOT NULL,
  total_bet INTEGER NOT NULL,
  total_winnings INTEGER NOT NULL,
  money_after INTEGER NOT NULL,
  played_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS rounds_by_player ON rounds(player, key);
)sql";

// A prepared statement, reset after every use so the connection can be pooled.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
            Fail(db, std::string("prepare ") + sql);
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the arguments in order and returns a cursor over the rows.
    template <class... Args>
    Statement& Run(const Args&... args) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        int index = 1;
        (Bind(index++, args), ...);
        return *this;
    }
    bool Step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        // A finished statement is reset at once so that it holds no read snapshot open.
        const std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
        sqlite3_reset(statement_);
        if (rc == SQLITE_DONE) return false;
        throw StorageError("step: " + message);
    }
    void Done() {
        while (Step()) {
        }
    }
    [[nodiscard]] std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    [[nodiscard]] std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                               : std::string();
    }

private:
    void Bind(int index, std::int64_t value) { Check(sqlite3_bind_int64(statement_, index, value)); }
    void Bind(int index, const std::string& value) {
        Check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "bind");
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

sqlite3* OpenDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StorageError("cannot open " + path + ": " + message);
    }
    try {
        // Writers of this process wait on our gate; the timeout is for anything else.
        sqlite3_busy_timeout(db, 5000);
        Exec(db, "PRAGMA journal_mode=WAL");
        // WAL with NORMAL keeps every commit across a crash of the process; only a power
        // cut can lose the latest ones.
        Exec(db, "PRAGMA synchronous=NORMAL");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

}  // namespace

class Storage::Connection {
public:
    explicit Connection(const std::string& path) : db_(OpenDatabase(path)) {}
    ~Connection() {
        statements_.reset();
        sqlite3_close(db_);
    }

    sqlite3* db() const { return db_; }

    struct Statements {
        explicit Statements(sqlite3* db)
            : begin(db, "BEGIN IMMEDIATE"),
              commit(db, "COMMIT"),
              findPlayer(db,
                         "SELECT key, user_id, user_name, money, record_view_count, ad_view_count, "
                         "ad_view_renewal_time FROM players WHERE user_id = ?"),
              recentRolls(db, "SELECT die1, die2, die3 FROM rounds WHERE player = ? ORDER BY key DESC LIMIT ?"),
              rounds(db,
                     "SELECT die1, die2, die3, total_bet, total_winnings, money_after, played_at FROM rounds "
                     "WHERE player = ? ORDER BY key"),
              insertPlayer(db,
                           "INSERT INTO players (user_id, user_name, money, record_view_count, ad_view_count, "
                           "ad_view_renewal_time) VALUES (?, ?, ?, ?, ?, ?)"),
              renamePlayer(db, "UPDATE players SET user_name = ? WHERE key = ?"),
              insertRound(db,
                          "INSERT INTO rounds (player, die1, die2, die3, total_bet, total_winnings, money_after, "
                          "played_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              setMoney(db, "UPDATE players SET money = ? WHERE key = ?"),
              setCounters(db,
                          "UPDATE players SET money = ?, record_view_count = ?, ad_view_count = ?, "
                          "ad_view_renewal_time = ? WHERE key = ?") {}
        Statement begin, commit, findPlayer, recentRolls, rounds, insertPlayer, renamePlayer,
            insertRound, setMoney, setCounters;
    };

    Statements& statements() {
        if (!statements_) statements_ = std::make_unique<Statements>(db_);
        return *statements_;
    }

private:
    sqlite3* db_;
    std::unique_ptr<Statements> statements_;
};

Storage::Storage(const std::string& path) : path_(path) {
    auto first = std::make_unique<Connection>(path_);
    Exec(first->db(), kSchema);
    pool_.push_back(std::move(first));
}

Storage::~Storage() = default;

Storage::Session Storage::Open() {
    std::unique_ptr<Connection> connection;
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            connection = std::move(pool_.back());
            pool_.pop_back();
        }
    }
    if (!connection) connection = std::make_unique<Connection>(path_);
    return Session(*this, std::move(connection));
}

Storage::Session::Session(Storage& storage, std::unique_ptr<Connection> connection)
    : storage_(&storage), connection_(std::move(connection)) {}

Storage::Session::Session(Session&& other) noexcept
    : storage_(other.storage_), connection_(std::move(other.connection_)) {}

Storage::Session::~Session() {
    if (!connection_) return;
    std::lock_guard lock(storage_->poolMutex_);
    storage_->pool_.push_back(std::move(connection_));
}

template <class Work>
void Storage::Session::WriteTransaction(Work&& work) {
    auto& s = connection_->statements();
    std::lock_guard gate(storage_->writeGate_);
    s.begin.Run().Done();
    try {
        work(s);
        s.commit.Run().Done();
    } catch (...) {
        if (!sqlite3_get_autocommit(connection_->db())) sqlite3_exec(connection_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<PlayerRow> Storage::Session::FindPlayer(const std::string& userId) {
    auto& find = connection_->statements().findPlayer.Run(userId);
    if (!find.Step()) return std::nullopt;
    PlayerRow row{find.Int(0), find.Text(1), find.Text(2), find.Int(3), find.Int(4), find.Int(5), find.Int(6)};
    find.Done();
    return row;
}

std::vector<Roll> Storage::Session::RecentRolls(std::int64_t playerKey, int limit) {
    std::vector<Roll> rolls;
    auto& recent = connection_->statements().recentRolls.Run(playerKey, std::int64_t{limit});
    while (recent.Step()) {
        rolls.push_back({static_cast<int>(recent.Int(0)), static_cast<int>(recent.Int(1)),
                         static_cast<int>(recent.Int(2))});
    }
    std::reverse(rolls.begin(), rolls.end());
    return rolls;
}

std::vector<RoundRow> Storage::Session::Rounds(std::int64_t playerKey) {
    std::vector<RoundRow> rounds;
    auto& all = connection_->statements().rounds.Run(playerKey);
    while (all.Step()) {
        rounds.push_back({{static_cast<int>(all.Int(0)), static_cast<int>(all.Int(1)), static_cast<int>(all.Int(2))},
                          all.Int(3),
                          all.Int(4),
                          all.Int(5),
                          all.Int(6)});
    }
    return rounds;
}

void Storage::Session::InsertPlayer(PlayerRow& player) {
    WriteTransaction([&](Connection::Statements& s) {
        s.insertPlayer
            .Run(player.userId, player.userName, player.money, player.recordViewCount, player.adViewCount,
                 player.adViewRenewalTime)
            .Done();
        player.key = sqlite3_last_insert_rowid(connection_->db());
    });
}

void Storage::Session::RenamePlayer(std::int64_t playerKey, const std::string& userName) {
    WriteTransaction([&](Connection::Statements& s) { s.renamePlayer.Run(userName, playerKey).Done(); });
}

void Storage::Session::RecordRound(std::int64_t playerKey, const RoundRow& round) {
    WriteTransaction([&](Connection::Statements& s) {
        s.insertRound
            .Run(playerKey, std::int64_t{round.dice[0]}, std::int64_t{round.dice[1]}, std::int64_t{round.dice[2]},
                 round.totalBet, round.totalWinnings, round.moneyAfter, round.playedAt)
            .Done();
        s.setMoney.Run(round.moneyAfter, playerKey).Done();
    });
}

void Storage::Session::UpdateCounters(const PlayerRow& player) {
    WriteTransaction([&](Connection::Statements& s) {
        s.setCounters
            .Run(player.money, player.recordViewCount, player.adViewCount, player.adViewRenewalTime, player.key)
            .Done();
    });
}

}  // namespace server
