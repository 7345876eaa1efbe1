#include "server/Storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "protocol/FairDice.h"
#include "server/PlayerRecord.h"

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
  ad_view_renewal_time INTEGER NOT NULL,
  record BLOB NOT NULL,  -- the latest rolls, a byte each, oldest first
  server_seed BLOB NOT NULL DEFAULT x'',  -- empty for a player from before there were seeds
  client_seed TEXT NOT NULL DEFAULT '',
  nonce INTEGER NOT NULL DEFAULT 0  -- rounds played with server_seed
);
-- which file of the set this is, and of how many
CREATE TABLE IF NOT EXISTS place (number INTEGER NOT NULL, count INTEGER NOT NULL);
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
)sql";

struct Blob {
    std::string bytes;
};

// A prepared statement, reset after every use so that it holds no read snapshot open.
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
        const std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
        sqlite3_reset(statement_);
        if (rc == SQLITE_DONE) return false;
        throw StorageError("step: " + message);
    }
    void Done() {
        while (Step()) {
        }
    }
    // Rows the last statement changed.
    [[nodiscard]] std::int64_t Changes() const { return sqlite3_changes64(db_); }
    [[nodiscard]] std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    [[nodiscard]] std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                               : std::string();
    }
    [[nodiscard]] std::string Bytes(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                                : std::string();
    }

private:
    void Bind(int index, std::int64_t value) { Check(sqlite3_bind_int64(statement_, index, value)); }
    void Bind(int index, const std::string& value) {
        Check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void Bind(int index, const Blob& value) {
        Check(sqlite3_bind_blob64(statement_, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT));
    }
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "bind");
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

struct Statements {
    explicit Statements(sqlite3* db)
        : begin(db, "BEGIN IMMEDIATE"),
          commit(db, "COMMIT"),
          findPlayer(db,
                     "SELECT key, user_id, user_name, money, record_view_count, ad_view_count, "
                     "ad_view_renewal_time, record, server_seed, client_seed, nonce FROM players WHERE user_id = ?"),
          rounds(db,
                 "SELECT die1, die2, die3, total_bet, total_winnings, money_after, played_at FROM rounds "
                 "WHERE player = ? ORDER BY key"),
          insertPlayer(db,
                       "INSERT INTO players (user_id, user_name, money, record_view_count, ad_view_count, "
                       "ad_view_renewal_time, record, server_seed, client_seed, nonce) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          renamePlayer(db, "UPDATE players SET user_name = ? WHERE key = ?"),
          insertRound(db,
                      "INSERT INTO rounds (player, die1, die2, die3, total_bet, total_winnings, money_after, "
                      "played_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
          // The nonce moves on in the round's own statement: a round costs no second row write.
          setRound(db, "UPDATE players SET money = ?, record = ?, nonce = ? WHERE key = ? AND money = ? AND nonce = ?"),
          setCounters(db,
                      "UPDATE players SET money = ?, record_view_count = ?, ad_view_count = ?, "
                      "ad_view_renewal_time = ? WHERE key = ? AND money = ? AND record_view_count = ? AND "
                      "ad_view_count = ? AND ad_view_renewal_time = ?"),
          setSeeds(db,
                   "UPDATE players SET server_seed = ?, client_seed = ?, nonce = ? WHERE key = ? AND "
                   "server_seed = ? AND client_seed = ? AND nonce = ?"),
          check(db, "SELECT count(*) FROM place") {}
    Statement begin, commit, findPlayer, rounds, insertPlayer, renamePlayer, insertRound, setRound, setCounters,
        setSeeds, check;
};

sqlite3* OpenFile(const std::string& path, bool create) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StorageError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, 1000);
    return db;
}

}  // namespace

// One file of the set: the connection that serves requests, one statement at a time, and a
// second one on which its checkpoint thread copies the log back into the file.
class Shard {
public:
    // `create`: the file is new, and gets the tables; else it must have them already.
    Shard(const std::string& path, int number, int count, bool create) : db_(OpenFile(path, create)) {
        try {
            if (!create) CheckTables(path);
            // The smallest pages: each round rewrites two of them, and every page written goes
            // to the log and to the disk twice; 512 bytes book half as many more rounds a second
            // as 1024 under constant load. A set made with other pages keeps them.
            Exec(db_, "PRAGMA page_size=512");
            Exec(db_, "PRAGMA journal_mode=WAL");
            // WAL with NORMAL keeps every commit across a crash of the process; only a power
            // cut can lose the latest ones.
            Exec(db_, "PRAGMA synchronous=NORMAL");
            if (create) Exec(db_, kSchema);
            if (!create) AddSeedColumns();
            statements_ = std::make_unique<Statements>(db_);
            CheckPlace(path, number, count, create);
            checkpointDb_ = OpenFile(path, false);
            // A connection opens the log on its first read; until then a checkpoint on it
            // copies nothing and still reports success.
            Exec(checkpointDb_, "SELECT count(*) FROM place");
            // Replaces SQLite's own checkpoint after a commit (wal_autocheckpoint is this same
            // hook), whose disk syncs would hold up every player of the file.
            sqlite3_wal_hook(db_, &Shard::OnLogGrown, this);
            checkpointer_ = std::thread([this] { CheckpointLoop(); });
        } catch (const StorageError& error) {
            statements_.reset();
            sqlite3_close(checkpointDb_);
            sqlite3_close(db_);
            throw StorageError("cannot use " + path + ": " + error.what() +
                               "; restore the file from a backup, or move the whole set away to start a new database");
        }
    }
    ~Shard() {
        {
            std::lock_guard lock(wakeMutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        checkpointer_.join();
        statements_.reset();
        sqlite3_close(checkpointDb_);
        sqlite3_close(db_);
    }
    Shard(const Shard&) = delete;
    Shard& operator=(const Shard&) = delete;

    std::optional<PlayerRow> FindPlayer(const std::string& userId) {
        {
            std::lock_guard lock(playersMutex_);
            if (const auto known = players_.find(userId); known != players_.end()) return known->second.Row(userId);
        }
        std::lock_guard lock(mutex_);
        auto& find = statements_->findPlayer.Run(userId);
        if (!find.Step()) return std::nullopt;
        PlayerRow row{find.Int(0),  find.Text(1),  find.Text(2),  find.Int(3),  find.Int(4),
                      find.Int(5),  find.Int(6),   DecodeRecord(find.Bytes(7)), find.Bytes(8), find.Text(9),
                      find.Int(10)};
        find.Done();
        Remember(row);
        return row;
    }

    std::vector<RoundRow> Rounds(std::int64_t playerKey) {
        std::lock_guard lock(mutex_);
        std::vector<RoundRow> rounds;
        auto& all = statements_->rounds.Run(playerKey);
        while (all.Step()) {
            rounds.push_back(
                {{static_cast<int>(all.Int(0)), static_cast<int>(all.Int(1)), static_cast<int>(all.Int(2))},
                 all.Int(3),
                 all.Int(4),
                 all.Int(5),
                 all.Int(6)});
        }
        return rounds;
    }

    // Runs `work` in one transaction; once it is committed, `player` is what the file holds.
    template <class Work>
    void WriteTransaction(PlayerRow& player, Work&& work) {
        {
            std::lock_guard lock(mutex_);
            statements_->begin.Run().Done();
            try {
                work(*statements_);
                statements_->commit.Run().Done();
            } catch (...) {
                if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                std::lock_guard forget(playersMutex_);
                players_.erase(player.userId);
                throw;
            }
            Remember(player);
        }
        // The checkpoint thread fell behind the writers: they wait for it to catch up.
        if (logFrames_ >= kHeldBackFrames) Checkpoint();
    }

    [[nodiscard]] std::int64_t LastKey() const { return sqlite3_last_insert_rowid(db_); }

    void Check(const std::string& path) {
        std::lock_guard lock(mutex_);
        int moved = 0;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
        if (moved != 0) {
            throw StorageError(path + " was deleted or moved while the server ran; stop the server and put the file " +
                               "back, or restore the set from a backup");
        }
        try {
            statements_->check.Run().Done();
        } catch (const StorageError& error) {
            throw StorageError("cannot read " + path + ": " + error.what());
        }
    }

private:
    // In pages: a checkpoint when the log holds this many, the log started over past the next,
    // and writers held back past the last (8 MB a file).
    static constexpr int kCheckpointFrames = 1000, kEmptiedFrames = 4096, kHeldBackFrames = 16384;

    // Called in the request connection after each commit, with the pages now in the log.
    static int OnLogGrown(void* shard, sqlite3*, const char*, int pages) {
        auto* self = static_cast<Shard*>(shard);
        self->logFrames_ = pages;
        if (pages >= kCheckpointFrames) {
            {
                std::lock_guard lock(self->wakeMutex_);
                self->due_ = true;
            }
            self->wake_.notify_one();
        }
        return SQLITE_OK;
    }

    void CheckpointLoop() {
        std::unique_lock lock(wakeMutex_);
        for (;;) {
            wake_.wait(lock, [this] { return due_ || stopping_; });
            if (stopping_) return;
            due_ = false;
            lock.unlock();
            Checkpoint();
            lock.lock();
        }
    }

    // Copies the log back into the file. Passive first, beside the requests. A log only starts
    // over once a checkpoint caught up with its end, which constant writers never let a passive
    // one do; so past a size the requests wait while the few pages written meanwhile are
    // copied too, and the next commit writes the log from its start again. Emptying the file
    // instead would hold them through more syncs.
    void Checkpoint() {
        std::lock_guard one(checkpointMutex_);
        int logFrames = 0, copied = 0;
        Count(sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied));
        if (logFrames < kEmptiedFrames) return;
        std::lock_guard lock(mutex_);
        const int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
        Count(rc);
        if (rc == SQLITE_OK && copied == logFrames) logFrames_ = 0;
    }

public:
    [[nodiscard]] std::uint64_t failures() const { return failures_.load(std::memory_order_relaxed); }

private:
    // Busy only means another checkpoint ran; anything else is a fault of the file.
    void Count(int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) failures_.fetch_add(1, std::memory_order_relaxed);
    }

    // The players met lately, as the file holds them: most requests then read no row and do not
    // wait for another player's commit. Only this connection writes the file, so the copies
    // cannot go stale.
    void Remember(const PlayerRow& player) {
        Remembered kept{player.key,        player.money, player.recordViewCount, player.adViewCount,
                        player.adViewRenewalTime, player.nonce,   player.userName, EncodeRecord(player.record),
                        player.serverSeed + player.clientSeed};
        std::lock_guard lock(playersMutex_);
        if (players_.size() >= kRemembered && !players_.contains(player.userId)) players_.erase(players_.begin());
        players_.insert_or_assign(player.userId, std::move(kept));
    }
    // About 350 bytes a player: a million players of a full set take some 350 MB.
    static constexpr std::size_t kRemembered = 131'072;

    // A player as remembered: the record as its bytes, a twelfth of the size of its rolls, and
    // the two seeds in one string, the server's first.
    struct Remembered {
        std::int64_t key, money, recordViewCount, adViewCount, adViewRenewalTime, nonce;
        std::string userName;
        std::string record;
        std::string seeds;

        [[nodiscard]] PlayerRow Row(const std::string& userId) const {
            const std::size_t serverBytes = std::min(seeds.size(), protocol::fair::kServerSeedBytes);
            return {key,
                    userId,
                    userName,
                    money,
                    recordViewCount,
                    adViewCount,
                    adViewRenewalTime,
                    DecodeRecord(record),
                    seeds.substr(0, serverBytes),
                    seeds.substr(serverBytes),
                    nonce};
        }
    };

    // A file that opens but lacks the tables is some other database, or a damaged one.
    void CheckTables(const std::string& path) {
        Statement tables(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                              "('players', 'rounds', 'place')");
        tables.Run().Step();
        const std::int64_t found = tables.Int(0);
        tables.Done();
        if (found != 3) throw StorageError(path + " holds no game tables");
    }

    // A set from before the seeds gets their columns, empty; its players get seeds on first use.
    void AddSeedColumns() {
        Statement columns(db_, "SELECT count(*) FROM pragma_table_info('players') WHERE name = 'nonce'");
        columns.Run().Step();
        const bool there = columns.Int(0) > 0;
        columns.Done();
        if (there) return;
        Exec(db_,
             "BEGIN IMMEDIATE;"
             "ALTER TABLE players ADD COLUMN server_seed BLOB NOT NULL DEFAULT x'';"
             "ALTER TABLE players ADD COLUMN client_seed TEXT NOT NULL DEFAULT '';"
             "ALTER TABLE players ADD COLUMN nonce INTEGER NOT NULL DEFAULT 0;"
             "COMMIT");
    }

    // A set is read back with the count it was made with, or players would land in the wrong file.
    void CheckPlace(const std::string& path, int number, int count, bool create) {
        Statement read(db_, "SELECT number, count FROM place");
        if (read.Run().Step()) {
            const std::int64_t storedNumber = read.Int(0), storedCount = read.Int(1);
            read.Done();
            if (storedNumber != number || storedCount != count) {
                throw StorageError(path + " is file " + std::to_string(storedNumber) + " of " +
                                   std::to_string(storedCount) + ", not " + std::to_string(number) + " of " +
                                   std::to_string(count));
            }
            return;
        }
        if (!create) throw StorageError(path + " does not say which file of the set it is");
        Statement write(db_, "INSERT INTO place (number, count) VALUES (?, ?)");
        write.Run(std::int64_t{number}, std::int64_t{count}).Done();
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    std::mutex playersMutex_;
    std::unordered_map<std::string, Remembered> players_;
    sqlite3* checkpointDb_ = nullptr;  // used in Checkpoint alone
    std::mutex checkpointMutex_;       // one checkpoint at a time, taken before mutex_
    std::atomic<int> logFrames_{0};
    std::atomic<std::uint64_t> failures_{0};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stopping_ = false;
    std::thread checkpointer_;
};

namespace {

std::string StaleMessage(const std::string& userId) {
    return "the stored balance of " + userId + " changed while the request was handled; nothing was booked";
}

// FNV-1a: the same file for the same player on every build and platform.
std::size_t ShardOf(const std::string& userId, std::size_t count) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : userId) hash = (hash ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(hash % count);
}

}  // namespace

std::string SqliteStorage::FilePath(const std::string& path, int number) {
    return number == 0 ? path : path + "." + std::to_string(number);
}

namespace {

// Symlinks and relative paths lead to one name for the set, so that its lock holds whichever
// way a server comes in.
std::string RealPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    if (error) real = std::filesystem::absolute(path, error);
    return error ? path : real.string();
}

// Files of the set that are there: all of them, or none for a new set. Throws for a set in part.
bool SetIsThere(const std::string& path) {
    std::string damage;
    int present = 0;
    for (int number = 0; number < SqliteStorage::kFiles; ++number) {
        const std::string file = SqliteStorage::FilePath(path, number);
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(file, missing);
        if (!missing && size > 0) {
            ++present;
            continue;
        }
        if (!damage.empty()) damage += "; ";
        damage += file + (missing ? " is missing" : " is empty");
    }
    if (present == 0 && damage.find(" is empty") == std::string::npos) return false;
    if (present == SqliteStorage::kFiles) return true;
    throw StorageError(damage + ". The players of " + path + " are spread over it and " + path + ".1 to .7, and those " +
                       "of a lost file would start again with a fresh balance: restore the files from a backup, or " +
                       "move the whole set away to start a new database");
}

}  // namespace

SqliteStorage::SqliteStorage(const std::string& given, Open open) {
    // Memory statistics put one process-wide lock around every allocation SQLite makes, which
    // would make the files wait on each other. Only possible before SQLite's first use.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    path_ = RealPath(given);
    const std::string& path = path_;
    if (open == Open::ExistingOnly && !SetIsThere(path)) {
        throw NoDatabaseError("no database at " + path + "; a new one is made only when asked for");
    }
    // One server a set: two would book the same players at once.
    lockFile_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFile_ < 0) {
        throw StorageError("cannot open " + path + ".lock: " + std::strerror(errno) +
                           "; the folder must exist and be writable");
    }
    if (::flock(lockFile_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFile_);
        throw StorageError(path + " is in use by another server (it holds " + path +
                           ".lock); stop that one first, or give this one another database");
    }
    bool create = false;
    try {
        // Looked at again under the lock: another server may have been making the set.
        create = !SetIsThere(path);
        if (create && open == Open::ExistingOnly) {
            throw NoDatabaseError("no database at " + path + "; a new one is made only when asked for");
        }
        for (int number = 0; number < kFiles; ++number) {
            shards_.push_back(std::make_unique<Shard>(FilePath(path, number), number, kFiles, create));
        }
    } catch (...) {
        shards_.clear();
        // A set made in part would be refused from then on.
        for (int number = 0; create && number < kFiles; ++number) {
            std::error_code ignored;
            for (const char* suffix : {"", "-wal", "-shm"}) {
                std::filesystem::remove(FilePath(path, number) + suffix, ignored);
            }
        }
        ::close(lockFile_);
        throw;
    }
}

SqliteStorage::~SqliteStorage() {
    shards_.clear();
    ::close(lockFile_);
}

Shard& SqliteStorage::ShardFor(const std::string& userId) { return *shards_[ShardOf(userId, shards_.size())]; }

std::optional<PlayerRow> SqliteStorage::FindPlayer(const std::string& userId) { return ShardFor(userId).FindPlayer(userId); }

std::vector<RoundRow> SqliteStorage::Rounds(const PlayerRow& player) { return ShardFor(player.userId).Rounds(player.key); }

void SqliteStorage::InsertPlayer(PlayerRow& player) {
    Shard& shard = ShardFor(player.userId);
    shard.WriteTransaction(player, [&](Statements& s) {
        s.insertPlayer
            .Run(player.userId, player.userName, player.money, player.recordViewCount, player.adViewCount,
                 player.adViewRenewalTime, Blob{EncodeRecord(player.record)}, Blob{player.serverSeed},
                 player.clientSeed, player.nonce)
            .Done();
        player.key = shard.LastKey();
    });
}

void SqliteStorage::RenamePlayer(const PlayerRow& player) {
    PlayerRow renamed = player;
    ShardFor(player.userId).WriteTransaction(renamed, [&](Statements& s) {
        s.renamePlayer.Run(player.userName, player.key).Done();
    });
}

void SqliteStorage::RecordRound(PlayerRow& player, const RoundRow& round) {
    PlayerRow after = AfterRound(player, round);
    const Blob bytes{EncodeRecord(after.record)};
    ShardFor(player.userId).WriteTransaction(after, [&](Statements& s) {
        s.insertRound
            .Run(player.key, std::int64_t{round.dice[0]}, std::int64_t{round.dice[1]}, std::int64_t{round.dice[2]},
                 round.totalBet, round.totalWinnings, round.moneyAfter, round.playedAt)
            .Done();
        s.setRound.Run(round.moneyAfter, bytes, after.nonce, player.key, player.money, player.nonce).Done();
        if (s.setRound.Changes() != 1) throw StaleBalanceError(StaleMessage(player.userId));
    });
    player = std::move(after);
}

void SqliteStorage::UpdateCounters(const PlayerRow& before, const PlayerRow& after) {
    PlayerRow updated = after;
    ShardFor(after.userId).WriteTransaction(updated, [&](Statements& s) {
        s.setCounters
            .Run(after.money, after.recordViewCount, after.adViewCount, after.adViewRenewalTime, after.key,
                 before.money, before.recordViewCount, before.adViewCount, before.adViewRenewalTime)
            .Done();
        if (s.setCounters.Changes() != 1) throw StaleBalanceError(StaleMessage(after.userId));
    });
}

void SqliteStorage::ReplaceSeeds(const PlayerRow& before, const PlayerRow& after) {
    PlayerRow updated = after;
    ShardFor(after.userId).WriteTransaction(updated, [&](Statements& s) {
        s.setSeeds
            .Run(Blob{after.serverSeed}, after.clientSeed, after.nonce, after.key, Blob{before.serverSeed},
                 before.clientSeed, before.nonce)
            .Done();
        if (s.setSeeds.Changes() != 1) throw StaleBalanceError(StaleMessage(after.userId));
    });
}

std::uint64_t SqliteStorage::BackgroundErrors() const {
    std::uint64_t failures = 0;
    for (const auto& shard : shards_) failures += shard->failures();
    return failures;
}

void SqliteStorage::Check() {
    for (int number = 0; number < kFiles; ++number) shards_[static_cast<std::size_t>(number)]->Check(FilePath(path_, number));
}

}  // namespace server
