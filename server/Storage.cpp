#include "server/Storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "protocol/FairDice.h"
#include "server/PlayerRecord.h"
#include "server/SqliteLogWrites.h"
#include "server/SqliteStatement.h"
#include "server/SqliteTransaction.h"
#include "server/StorageSchema.h"

namespace server {

namespace {

void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw StorageError(sql + ": " + text);
    }
}

constexpr schema::Dialect kDialect{
    .key = "INTEGER PRIMARY KEY",
    .integer = "INTEGER",
    .smallInteger = "INTEGER",
    .text = "TEXT",
    .bytes = "BLOB",
    .emptyBytes = "x''",
    .integerParameter = "INTEGER",
    // Files from before the schema had versions hold the tables already.
    .ifNotExists = true,
    .numberedParameters = false,
    .shared = false,
};

// Which file of the set this is, and of how many.
constexpr schema::Column kPlaceColumns[] = {
    {.name = "number", .type = schema::Type::Integer},
    {.name = "count", .type = schema::Type::Integer},
};
constexpr schema::Table kPlace{"place", kPlaceColumns};

struct Statements {
    explicit Statements(sqlite3* db)
        : findPlayer(db, schema::FindPlayer(kDialect).text),
          rounds(db, schema::PlayerRounds(kDialect).text),
          insertPlayer(db, schema::InsertPlayer(kDialect).text),
          renamePlayer(db, schema::RenamePlayer(kDialect).text),
          insertRound(db, schema::InsertRound(kDialect).text),
          setRound(db, schema::Update(schema::kSetRound, kDialect).text),
          setCounters(db, schema::Update(schema::kSetCounters, kDialect).text),
          setSeeds(db, schema::Update(schema::kSetSeeds, kDialect).text),
          findAnswer(db, schema::FindAnswer(kDialect).text),
          keepAnswer(db, schema::KeepAnswer(kDialect).text),
          forgetAnswers(db, schema::ForgetAnswers(kDialect).text),
          setCredential(db, schema::Update(schema::kSetCredential, kDialect).text),
          check(db, "SELECT count(*) FROM place"),
          touchUp(db, "UPDATE place SET number = number + 1"),
          touchDown(db, "UPDATE place SET number = number - 1"),
          findLiveTable(db, schema::FindLiveTable(kDialect).text),
          insertLiveTable(db, schema::InsertLiveTable(kDialect).text),
          moveLiveTable(db, schema::MoveLiveTable(kDialect).text),
          playerLiveStakes(db, schema::PlayerLiveStakes(kDialect).text),
          roundLiveStakes(db, schema::RoundLiveStakes(kDialect).text),
          liveTotals(db, schema::LiveTotals(kDialect).text),
          roundLiveResults(db, schema::RoundLiveResults(kDialect).text),
          addLiveStake(db, schema::AddLiveStake(kDialect).text),
          clearLiveStakes(db, schema::ClearLiveStakes(kDialect).text),
          dropLiveStakes(db, schema::DropLiveStakes(kDialect).text),
          insertLiveResult(db, schema::InsertLiveResult(kDialect).text),
          payPlayer(db, "UPDATE players SET money = money + ? WHERE key = ? RETURNING money") {}
    SqliteStatement findPlayer, rounds, insertPlayer, renamePlayer, insertRound, setRound, setCounters, setSeeds,
        findAnswer, keepAnswer, forgetAnswers, setCredential, check, touchUp, touchDown;
    SqliteStatement findLiveTable, insertLiveTable, moveLiveTable, playerLiveStakes, roundLiveStakes, liveTotals,
        roundLiveResults, addLiveStake, clearLiveStakes, dropLiveStakes, insertLiveResult, payPlayer;

    // Runs `statement` with `values`; throws StaleBalanceError for `userId` unless it changed one row.
    static void ChangeOne(SqliteStatement& statement, const std::vector<schema::Value>& values,
                          const std::string& userId) {
        statement.Run(values).Done();
        if (statement.Changes() != 1) throw StaleBalanceError(schema::StaleMessage(userId));
    }
};

// The file opened, but the server cannot write it: rounds would fail, so the server does not start.
class NotWritableError : public StorageError {
public:
    using StorageError::StorageError;
};

// A file of the set, its log or its folder that this server's user may not read and write: a
// restore or a command run as another user leaves them so, and a chown is the fix.
std::optional<std::string> NotTheServers(const std::string& path) {
    for (const std::string& file : {path, path + "-wal"}) {
        if (::faccessat(AT_FDCWD, file.c_str(), F_OK, AT_EACCESS) == 0 &&
            ::faccessat(AT_FDCWD, file.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
            return file;
        }
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return folder;
    return std::nullopt;
}

sqlite3* OpenFile(const std::string& path, bool create) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    // "unix-excl" takes the file's lock once for the process and keeps the log's index in this
    // process's memory: the set is this server's alone (PATH.lock) and its connections all
    // live here, so the lock and unlock SQLite would make on the file and on its -shm around
    // every statement guard against no one. Other processes cannot open the files while it runs.
    // Its log's writes are gathered into one a transaction (server/SqliteLogWrites.h).
    if (sqlite3_open_v2(path.c_str(), &db, flags, GatheringLogVfs()) != SQLITE_OK) {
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
            // SQLite opens a file it may not write for reading alone, without a word.
            if (sqlite3_db_readonly(db_, "main") == 1) throw NotWritableError(path + " is read-only to this server");
            if (!create) CheckTables(path);
            // The smallest pages: each round rewrites a few of them, and every page written goes
            // to the log and to the disk twice; 512 bytes book half as many more rounds a second
            // as 1024 under constant load. A set made with other pages keeps them.
            Exec(db_, "PRAGMA page_size=512");
            Exec(db_, "PRAGMA journal_mode=WAL");
            // WAL with NORMAL keeps every commit across a crash of the process; only a power
            // cut can lose the latest ones.
            Exec(db_, "PRAGMA synchronous=NORMAL");
            transactions_ = std::make_unique<SqliteTransaction::Statements>(db_);
            Migrate();
            statements_ = std::make_unique<Statements>(db_);
            CheckPlace(path, number, count, create);
            Touch();
            checkpointDb_ = OpenFile(path, false);
            // A connection opens the log on its first read; until then a checkpoint on it
            // copies nothing and still reports success.
            Exec(checkpointDb_, "SELECT count(*) FROM place");
            // Replaces SQLite's own checkpoint after a commit (wal_autocheckpoint is this same
            // hook), whose disk syncs would hold up every player of the file.
            sqlite3_wal_hook(db_, &Shard::OnLogGrown, this);
            checkpointer_ = std::thread([this] { CheckpointLoop(); });
            committer_ = std::thread([this] { CommitLoop(); });
        } catch (const schema::NewerSchemaError& error) {
            Close();
            throw StorageError("cannot use " + path + ": " + error.what());
        } catch (const NotWritableError& error) {
            Close();
            throw StorageError("cannot write " + path + ": " + error.what() +
                               "; the server's user must be able to write the files and their folder (chown them after "
                               "a restore), and the disk must have room");
        } catch (const StorageError& error) {
            Close();
            if (const std::optional<std::string> file = NotTheServers(path)) {
                throw StorageError("cannot use " + path + ": " + error.what() + "; " + *file +
                                   " is not for the server's user to read and write: chown the files, their logs and "
                                   "their folder to it");
            }
            throw StorageError("cannot use " + path + ": " + error.what() +
                               "; restore the file from a backup, or move the whole set away to start a new database");
        }
    }
    ~Shard() {
        {
            std::lock_guard lock(queueMutex_);
            closing_ = true;
        }
        queued_.notify_one();
        committer_.join();
        {
            std::lock_guard lock(wakeMutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        checkpointer_.join();
        Close();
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
        PlayerRow row = schema::ReadPlayer(find);
        find.Done();
        Remember(row);
        return row;
    }

    std::vector<RoundRow> Rounds(std::int64_t playerKey) {
        std::lock_guard lock(mutex_);
        std::vector<RoundRow> rounds;
        auto& all = statements_->rounds.Run(playerKey);
        while (all.Step()) rounds.push_back(schema::ReadRound(all));
        return rounds;
    }

    std::optional<RoundAnswer> FindAnswer(const PlayerRow& player, const std::string& requestKey) {
        std::lock_guard lock(mutex_);
        auto& find = statements_->findAnswer.Run(schema::FindAnswerValues(player, requestKey));
        if (!find.Step()) return std::nullopt;
        RoundAnswer answer{.requestKey = requestKey, .requestDigest = find.Bytes(0), .text = find.Bytes(1)};
        find.Done();
        return answer;
    }

    void ForgetAnswers(const PlayerRow& player, std::int64_t before) {
        std::lock_guard lock(mutex_);
        statements_->forgetAnswers.Run(schema::ForgetAnswersValues(player, before)).Done();
    }

    // Runs `work` in one transaction; once it is committed, `player` is what the file holds.
    template <class Work>
    void WriteTransaction(PlayerRow& player, Work&& work) {
        {
            std::lock_guard lock(mutex_);
            try {
                SqliteTransaction transaction(*transactions_);
                work(*statements_);
                transaction.Commit();
            } catch (...) {
                std::lock_guard forget(playersMutex_);
                players_.erase(player.userId);
                throw;
            }
            Remember(player);
        }
        // The checkpoint thread fell behind the writers: they wait for it to catch up.
        if (logFrames_ >= kHeldBackFrames) Checkpoint();
    }

    // Runs `read` on the file's connection, one statement at a time as every request.
    template <class Read>
    auto Reading(Read&& read) {
        std::lock_guard lock(mutex_);
        return read(*statements_);
    }

    // Runs `work` in one transaction that changes the players `changed` as a whole: they are
    // read from the file again when next met.
    template <class Work>
    void WriteForgetting(const std::vector<std::string>& changed, Work&& work) {
        {
            std::lock_guard lock(mutex_);
            const auto forget = [&] {
                std::lock_guard players(playersMutex_);
                for (const std::string& userId : changed) players_.erase(userId);
            };
            try {
                SqliteTransaction transaction(*transactions_);
                work(*statements_);
                transaction.Commit();
            } catch (...) {
                forget();
                throw;
            }
            forget();
        }
        if (logFrames_ >= kHeldBackFrames) Checkpoint();
    }

    // A round waiting for the file's next commit.
    struct Booking {
        PlayerRow before;
        PlayerRow after;
        RoundRow round;
        std::optional<RoundAnswer> answer;
        PlayerStore::Booked done;
    };

    // Books the round, with every round that came while the file committed the last ones in
    // one transaction: a page many of them change is written to the log once. Each is told once
    // the transaction is in the log, as a round alone would be. A round that finds the file idle
    // is committed at once on the caller's thread; rounds that queue up meanwhile, and a
    // checkpoint the writers must wait for, are left to the file's committer thread, so that
    // the caller's other connections wait for neither.
    void Book(Booking booking) {
        std::vector<Booking> batch;
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(std::move(booking));
            if (committing_) return;  // the one committing looks at the queue again before it stops
            committing_ = true;
            batch.swap(queue_);
        }
        CommitTogether(batch);
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty() && logFrames_ < kHeldBackFrames) {
                committing_ = false;
                return;
            }
            handedOver_ = true;
        }
        queued_.notify_one();
    }

    [[nodiscard]] std::int64_t LastKey() const { return sqlite3_last_insert_rowid(db_); }

    std::string Synchronous() {
        std::lock_guard lock(mutex_);
        SqliteStatement read(db_, "PRAGMA synchronous");
        read.Run().Step();
        const std::int64_t level = read.Int(0);
        read.Done();
        return "synchronous=" + std::to_string(level);
    }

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
        try {
            Touch();
        } catch (const StorageError& error) {
            throw StorageError("cannot write " + path + ": " + error.what());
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
        // Once each kCheckpointFrames pages, not after every commit past the first of them: a
        // wake a round would cost the thread a sleep and a wake, and copy a page or two each.
        if (pages >= kCheckpointFrames && (pages < self->wokenAt_ || pages >= self->wokenAt_ + kCheckpointFrames)) {
            self->wokenAt_ = pages;
            {
                std::lock_guard lock(self->wakeMutex_);
                self->due_ = true;
            }
            self->wake_.notify_one();
        }
        return SQLITE_OK;
    }

    // Takes over from a caller that committed while more rounds came, until none are left.
    void CommitLoop() {
        std::vector<Booking> batch;
        std::unique_lock lock(queueMutex_);
        for (;;) {
            queued_.wait(lock, [this] { return handedOver_ || closing_; });
            if (!handedOver_) return;
            lock.unlock();
            // The checkpoint thread fell behind the writers: they wait for it to catch up.
            if (logFrames_ >= kHeldBackFrames) Checkpoint();
            lock.lock();
            while (!queue_.empty()) {
                batch.swap(queue_);
                lock.unlock();
                CommitTogether(batch);
                batch.clear();
                if (logFrames_ >= kHeldBackFrames) Checkpoint();
                lock.lock();
            }
            handedOver_ = false;
            committing_ = false;
        }
    }

    // Each round's conditional update comes first, so a round whose player changed meanwhile
    // writes nothing and the others go on; a failure of anything else, the commit above all,
    // books none of them.
    void CommitTogether(std::vector<Booking>& batch) {
        std::vector<std::exception_ptr> refused(batch.size());
        std::exception_ptr failed;
        {
            std::lock_guard lock(mutex_);
            try {
                SqliteTransaction transaction(*transactions_);
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    const Booking& booking = batch[i];
                    try {
                        Statements::ChangeOne(statements_->setRound,
                                              schema::UpdateValues(schema::kSetRound, booking.before, booking.after),
                                              booking.before.userId);
                    } catch (const StaleBalanceError&) {
                        refused[i] = std::current_exception();
                        continue;
                    }
                    statements_->insertRound.Run(schema::InsertRoundValues(booking.before.key, booking.round)).Done();
                    if (booking.answer) {
                        statements_->keepAnswer.Run(schema::KeepAnswerValues(booking.before, *booking.answer)).Done();
                    }
                }
                transaction.Commit();
            } catch (...) {
                failed = std::current_exception();
            }
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (failed || refused[i]) {
                    std::lock_guard forget(playersMutex_);
                    players_.erase(batch[i].before.userId);
                } else {
                    Remember(batch[i].after);
                }
            }
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Booking& booking = batch[i];
            const std::exception_ptr error = failed ? failed : refused[i];
            booking.done(error, error ? booking.before : booking.after);
        }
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
        Remembered kept{.key = player.key,
                        .money = player.money,
                        .recordViewCount = player.recordViewCount,
                        .adViewCount = player.adViewCount,
                        .adViewRenewalTime = player.adViewRenewalTime,
                        .nonce = player.nonce,
                        .userName = player.userName,
                        .requestKeys = player.requestKeys,
                        .record = EncodeRecord(player.record),
                        .seeds = player.serverSeed + player.clientSeed,
                        .credential = player.credential};
        std::lock_guard lock(playersMutex_);
        if (players_.size() >= kRemembered && !players_.contains(player.userId)) players_.erase(players_.begin());
        players_.insert_or_assign(player.userId, std::move(kept));
    }
    // About 380 bytes a player: a million players of a full set take some 380 MB.
    static constexpr std::size_t kRemembered = 131'072;

    // A player as remembered: the record as its bytes, a twelfth of the size of its rolls, and
    // the two seeds in one string, the server's first.
    struct Remembered {
        std::int64_t key = 0, money = 0, recordViewCount = 0, adViewCount = 0, adViewRenewalTime = 0, nonce = 0;
        std::string userName;
        std::string requestKeys;
        std::string record;
        std::string seeds;
        std::string credential;

        [[nodiscard]] PlayerRow Row(const std::string& userId) const {
            const std::size_t serverBytes = std::min(seeds.size(), protocol::fair::kServerSeedBytes);
            return {.key = key,
                    .userId = userId,
                    .userName = userName,
                    .money = money,
                    .recordViewCount = recordViewCount,
                    .adViewCount = adViewCount,
                    .adViewRenewalTime = adViewRenewalTime,
                    .record = DecodeRecord(record),
                    .serverSeed = seeds.substr(0, serverBytes),
                    .clientSeed = seeds.substr(serverBytes),
                    .nonce = nonce,
                    .requestKeys = requestKeys,
                    .credential = credential};
        }
    };

    // A write that changes nothing, committed as a round is: it fails when a round would, on a
    // file this user may not write or a full disk. A row set to what it holds would leave its
    // page untouched, so the row moves and comes back. Throws NotWritableError.
    void Touch() {
        try {
            SqliteTransaction transaction(*transactions_);
            statements_->touchUp.Run().Done();
            statements_->touchDown.Run().Done();
            transaction.Commit();
        } catch (const StorageError& error) {
            throw NotWritableError(error.what());
        }
    }

    // A file that opens but lacks the tables is some other database, or a damaged one.
    void CheckTables(const std::string& path) {
        SqliteStatement tables(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                                    "('players', 'rounds', 'place')");
        tables.Run().Step();
        const std::int64_t found = tables.Int(0);
        tables.Done();
        if (found != 3) throw StorageError(path + " holds no game tables");
    }

    // The file's schema version is its user_version; files from before there were versions
    // are at 0 and hold the tables already.
    void Migrate() {
        SqliteTransaction transaction(*transactions_);
        SqliteStatement read(db_, "PRAGMA user_version");
        read.Run().Step();
        const int stored = static_cast<int>(read.Int(0));
        read.Done();
        schema::Migrate(stored, [&](int version) {
            if (version == 1) {
                AddDefaultedColumns(schema::kPlayers);
                Exec(db_, schema::CreateTable(kPlace, kDialect));
            }
            for (const std::string& sql : schema::StepTo(version, kDialect)) Exec(db_, sql);
        });
        if (stored < schema::kVersion) Exec(db_, "PRAGMA user_version=" + std::to_string(schema::kVersion));
        transaction.Commit();
    }

    // A table from before some of its columns gets them, empty: a set from before the seeds,
    // whose players get seeds on first use.
    void AddDefaultedColumns(const schema::Table& table) {
        SqliteStatement has(db_, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?");
        const auto there = [&](const char* column) {
            has.Run(std::string(table.name), std::string(column)).Step();
            const bool found = has.Int(0) > 0;
            has.Done();
            return found;
        };
        if (!there("key")) return;  // made new by the migration
        for (const schema::Column& column : table.columns) {
            if (column.defaulted && column.since == 1 && !there(column.name)) {
                Exec(db_, std::string("ALTER TABLE ") + table.name + " ADD COLUMN " +
                              schema::ColumnDefinition(column, kDialect));
            }
        }
    }

    void Close() {
        statements_.reset();
        transactions_.reset();
        sqlite3_close(checkpointDb_);
        sqlite3_close(db_);
    }

    // A set is read back with the count it was made with, or players would land in the wrong file.
    void CheckPlace(const std::string& path, int number, int count, bool create) {
        SqliteStatement read(db_, "SELECT number, count FROM place");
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
        SqliteStatement write(db_, "INSERT INTO place (number, count) VALUES (?, ?)");
        write.Run(std::int64_t{number}, std::int64_t{count}).Done();
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteTransaction::Statements> transactions_;
    std::unique_ptr<Statements> statements_;
    std::mutex playersMutex_;
    std::unordered_map<std::string, Remembered> players_;
    sqlite3* checkpointDb_ = nullptr;  // used in Checkpoint alone
    std::mutex checkpointMutex_;       // one checkpoint at a time, taken before mutex_
    std::atomic<int> logFrames_{0};
    int wokenAt_ = 0;  // the log's pages when the checkpoint thread was last woken; under mutex_
    std::atomic<std::uint64_t> failures_{0};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stopping_ = false;
    std::thread checkpointer_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::vector<Booking> queue_;
    bool committing_ = false;  // a caller or the committer thread commits; under queueMutex_
    bool handedOver_ = false;  // to the committer thread
    bool closing_ = false;
    std::thread committer_;
};

namespace {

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

// The files hold every player's unrevealed seed, from which anyone who reads them can work out
// the dice to come: they are the server's user's alone, whatever the umask. SQLite gives a log
// the mode of its database, so a database made 0600 has its logs made so too. The folder's mode
// is left as it is.
void MakeOwnersAlone(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
}

// A set from before was made with the umask's modes: group and others lose theirs.
void CloseToOthers(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ::chmod(file.c_str(), info.st_mode & 0700);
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
    lockFile_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
        CloseToOthers(path + ".lock");
        for (int number = 0; number < kFiles; ++number) {
            const std::string file = FilePath(path, number);
            if (create) MakeOwnersAlone(file);
            for (const char* suffix : {"", "-wal"}) CloseToOthers(file + suffix);
            shards_.push_back(std::make_unique<Shard>(file, number, kFiles, create));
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

Shard& SqliteStorage::ShardFor(const std::string& userId) { return *shards_[ShardNumber(userId)]; }

std::size_t SqliteStorage::ShardNumber(const std::string& userId) const { return ShardOf(userId, shards_.size()); }

std::optional<PlayerRow> SqliteStorage::FindPlayer(const std::string& userId) { return ShardFor(userId).FindPlayer(userId); }

std::vector<RoundRow> SqliteStorage::Rounds(const PlayerRow& player) { return ShardFor(player.userId).Rounds(player.key); }

void SqliteStorage::InsertPlayer(PlayerRow& player) {
    Shard& shard = ShardFor(player.userId);
    shard.WriteTransaction(player, [&](Statements& s) {
        s.insertPlayer.Run(schema::InsertPlayerValues(player)).Done();
        player.key = shard.LastKey();
    });
}

void SqliteStorage::RenamePlayer(const PlayerRow& player) {
    PlayerRow renamed = player;
    ShardFor(player.userId).WriteTransaction(renamed, [&](Statements& s) {
        s.renamePlayer.Run(schema::RenamePlayerValues(player)).Done();
    });
}

void SqliteStorage::RecordRound(PlayerRow& player, const RoundRow& round, const RoundAnswer* answer) {
    std::mutex mutex;
    std::condition_variable told;
    bool done = false;
    std::exception_ptr failed;
    RecordRoundThen(player, round, answer != nullptr ? std::optional<RoundAnswer>(*answer) : std::nullopt,
                    [&](std::exception_ptr error, const PlayerRow& booked) {
                        std::lock_guard lock(mutex);
                        failed = error;
                        if (!error) player = booked;
                        done = true;
                        told.notify_one();
                    });
    std::unique_lock lock(mutex);
    told.wait(lock, [&] { return done; });
    if (failed) std::rethrow_exception(failed);
}

void SqliteStorage::RecordRoundThen(PlayerRow player, const RoundRow& round, std::optional<RoundAnswer> answer,
                                    Booked done) {
    PlayerRow after = AfterRound(player, round, answer ? std::string_view(answer->requestKey) : std::string_view{});
    Shard& shard = ShardFor(player.userId);
    shard.Book({std::move(player), std::move(after), round, std::move(answer), std::move(done)});
}

std::optional<RoundAnswer> SqliteStorage::FindAnswer(const PlayerRow& player, const std::string& requestKey) {
    return ShardFor(player.userId).FindAnswer(player, requestKey);
}

void SqliteStorage::ForgetAnswers(const PlayerRow& player, std::int64_t before) {
    ShardFor(player.userId).ForgetAnswers(player, before);
}

void SqliteStorage::UpdateCounters(const PlayerRow& before, const PlayerRow& after) {
    PlayerRow updated = after;
    ShardFor(after.userId).WriteTransaction(updated, [&](Statements& s) {
        Statements::ChangeOne(s.setCounters, schema::UpdateValues(schema::kSetCounters, before, after), after.userId);
    });
}

void SqliteStorage::ReplaceSeeds(const PlayerRow& before, const PlayerRow& after) {
    PlayerRow updated = after;
    ShardFor(after.userId).WriteTransaction(updated, [&](Statements& s) {
        Statements::ChangeOne(s.setSeeds, schema::UpdateValues(schema::kSetSeeds, before, after), after.userId);
    });
}

void SqliteStorage::BindCredential(const PlayerRow& before, const PlayerRow& after) {
    PlayerRow updated = after;
    ShardFor(after.userId).WriteTransaction(updated, [&](Statements& s) {
        Statements::ChangeOne(s.setCredential, schema::UpdateValues(schema::kSetCredential, before, after),
                              after.userId);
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

std::vector<std::string> SqliteStorage::CommitSettings() {
    std::vector<std::string> settings;
    for (const auto& shard : shards_) settings.push_back(shard->Synchronous());
    return settings;
}

namespace {

BetList ReadStakes(SqliteStatement& read) {
    BetList stakes{};
    while (read.Step()) {
        const std::int64_t type = read.Int(0);
        if (type >= 0 && type < static_cast<std::int64_t>(kBetTypeCount)) stakes[static_cast<std::size_t>(type)] = read.Int(1);
    }
    return stakes;
}

std::int64_t Sum(const BetList& stakes) {
    std::int64_t sum = 0;
    for (const std::int64_t amount : stakes) sum += amount;
    return sum;
}

}  // namespace

LiveTableRow SqliteStorage::OpenLiveTable(const LiveTableRow& fresh) {
    std::unique_lock lock(liveMutex_);
    Shard& first = *shards_.front();
    std::optional<LiveTableRow> table = first.Reading([&](Statements& s) -> std::optional<LiveTableRow> {
        auto& find = s.findLiveTable.Run(fresh.name);
        if (!find.Step()) return std::nullopt;
        LiveTableRow row = schema::ReadLiveTable(find);
        find.Done();
        return row;
    });
    if (!table) {
        table = fresh;
        first.WriteForgetting({}, [&](Statements& s) {
            s.insertLiveTable.Run(schema::LiveTableValues(fresh)).Done();
            table->key = first.LastKey();
        });
    }
    liveTables_[table->key] = *table;
    return *table;
}

LiveTableRow SqliteStorage::ReadLiveTable(const LiveTableRow& table) {
    std::shared_lock lock(liveMutex_);
    const auto stored = liveTables_.find(table.key);
    if (stored == liveTables_.end()) throw StorageError("no live table " + table.name + " was opened");
    return stored->second;
}

bool SqliteStorage::StandsAt(const LiveTableRow& table) const {
    const auto stored = liveTables_.find(table.key);
    return stored != liveTables_.end() && stored->second.SamePlace(table);
}

LiveStakes SqliteStorage::StakesOn(Shard& shard, const LiveTableRow& table, const PlayerRow& player) {
    LiveStakes now;
    now.stakes = shard.Reading([&](Statements& s) {
        return ReadStakes(s.playerLiveStakes.Run(schema::LivePlayerValues(table, player.key)));
    });
    const std::optional<PlayerRow> stored = shard.FindPlayer(player.userId);
    now.balance = stored ? stored->money : player.money;
    return now;
}

template <class Change>
LiveStakeAnswer SqliteStorage::ChangeStakes(const LiveTableRow& table, const PlayerRow& player, Change&& change) {
    std::shared_lock lock(liveMutex_);
    Shard& shard = ShardFor(player.userId);
    const LiveTableRow open{.key = table.key, .round = table.round, .phase = LivePhase::Betting};
    if (!StandsAt(open)) return {LiveRefusal::Closed, StakesOn(shard, table, player)};
    // A round of the same player may change the balance in between: the change is worked out again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::optional<PlayerRow> before = shard.FindPlayer(player.userId);
        if (!before) throw StorageError("no player " + player.userId);
        PlayerRow after = *before;
        LiveStakeAnswer answer;
        try {
            shard.WriteTransaction(after, [&](Statements& s) {
                answer = change(s, *before, after);
                if (answer.refusal != LiveRefusal::None) return;
                Statements::ChangeOne(s.setCounters, schema::UpdateValues(schema::kSetCounters, *before, after),
                                      player.userId);
                answer.now.stakes = ReadStakes(s.playerLiveStakes.Run(schema::LivePlayerValues(table, before->key)));
                answer.now.balance = after.money;
            });
        } catch (const StaleBalanceError&) {
            continue;
        }
        if (answer.refusal != LiveRefusal::None) answer.now = StakesOn(shard, table, *before);
        return answer;
    }
    throw StaleBalanceError(schema::StaleMessage(player.userId));
}

LiveStakeAnswer SqliteStorage::Stake(const LiveTableRow& table, const PlayerRow& player, const BetList& add) {
    const std::int64_t sum = Sum(add);
    return ChangeStakes(table, player, [&](Statements& s, const PlayerRow& before, PlayerRow& after) {
        if (before.money < sum) return LiveStakeAnswer{LiveRefusal::Uncovered, {}};
        after.money -= sum;
        for (std::size_t type = 0; type < kBetTypeCount; ++type) {
            if (add[type] > 0) s.addLiveStake.Run(schema::LiveStakeValues(table, before.key, type, add[type])).Done();
        }
        return LiveStakeAnswer{};
    });
}

LiveStakeAnswer SqliteStorage::ClearStakes(const LiveTableRow& table, const PlayerRow& player) {
    return ChangeStakes(table, player, [&](Statements& s, const PlayerRow& before, PlayerRow& after) {
        after.money += Sum(ReadStakes(s.playerLiveStakes.Run(schema::LivePlayerValues(table, before.key))));
        s.clearLiveStakes.Run(schema::LivePlayerValues(table, before.key)).Done();
        return LiveStakeAnswer{};
    });
}

LiveStakes SqliteStorage::StakesOf(const LiveTableRow& table, const PlayerRow& player) {
    return StakesOn(ShardFor(player.userId), table, player);
}

BetList SqliteStorage::Totals(const LiveTableRow& table) {
    BetList totals{};
    for (const auto& shard : shards_) {
        const BetList part = shard->Reading([&](Statements& s) {
            return ReadStakes(s.liveTotals.Run(schema::LiveRoundValues(table)));
        });
        for (std::size_t type = 0; type < kBetTypeCount; ++type) totals[type] += part[type];
    }
    return totals;
}

std::vector<PlayerStakes> SqliteStorage::RoundStakes(const LiveTableRow& table) {
    std::vector<PlayerStakes> all;
    for (const auto& shard : shards_) {
        // Keys are a file's own: players of two files may share one.
        const std::size_t first = all.size();
        shard->Reading([&](Statements& s) {
            auto& read = s.roundLiveStakes.Run(schema::LiveRoundValues(table));
            while (read.Step()) {
                const std::int64_t player = read.Int(0), type = read.Int(2);
                if (all.size() == first || all.back().player != player) all.push_back({player, read.Text(1), {}});
                if (type >= 0 && type < static_cast<std::int64_t>(kBetTypeCount)) {
                    all.back().stakes[static_cast<std::size_t>(type)] = read.Int(3);
                }
            }
        });
    }
    return all;
}

bool SqliteStorage::MoveLiveTable(const LiveTableRow& before, const LiveTableRow& after) {
    std::unique_lock lock(liveMutex_);
    if (!StandsAt(before)) return false;
    shards_.front()->WriteForgetting({}, [&](Statements& s) {
        Statements::ChangeOne(s.moveLiveTable, schema::MoveLiveTableValues(before, after), before.name);
    });
    LiveTableRow& stored = liveTables_[before.key];
    stored = after;
    stored.key = before.key;
    stored.name = before.name;
    return true;
}

std::optional<std::vector<LivePaid>> SqliteStorage::SettleRound(const LiveTableRow& before, const LiveTableRow& after,
                                                                const std::vector<LivePayout>& payouts) {
    std::unique_lock lock(liveMutex_);
    if (!StandsAt(before)) return std::nullopt;
    std::vector<std::vector<const LivePayout*>> byFile(shards_.size());
    for (const LivePayout& payout : payouts) byFile[ShardNumber(payout.userId)].push_back(&payout);
    std::vector<LivePaid> paid;
    paid.reserve(payouts.size());
    // The first file last: its transaction moves the table on, and so says the round is done.
    for (std::size_t number = shards_.size(); number-- > 0;) {
        if (number != 0 && byFile[number].empty()) continue;
        std::vector<std::string> changed;
        for (const LivePayout* payout : byFile[number]) changed.push_back(payout->userId);
        std::vector<LivePaid> filePaid;
        shards_[number]->WriteForgetting(changed, [&](Statements& s) {
            filePaid.clear();
            for (const LivePayout* payout : byFile[number]) {
                auto& pay = s.payPlayer.Run(payout->paid, payout->player);
                if (!pay.Step()) throw StorageError("no player " + payout->userId + " to pay");
                const std::int64_t balance = pay.Int(0);
                pay.Done();
                s.insertLiveResult.Run(schema::LiveResultValues(before, *payout, balance)).Done();
                filePaid.push_back({payout->userId, payout->stakes, payout->paid, balance});
            }
            s.dropLiveStakes.Run(schema::LiveRoundValues(before)).Done();
            if (number == 0) Statements::ChangeOne(s.moveLiveTable, schema::MoveLiveTableValues(before, after), before.name);
        });
        paid.insert(paid.end(), filePaid.begin(), filePaid.end());
    }
    LiveTableRow& stored = liveTables_[before.key];
    stored = after;
    stored.key = before.key;
    stored.name = before.name;
    return paid;
}

std::vector<LivePaid> SqliteStorage::RoundResults(const LiveTableRow& table) {
    std::vector<LivePaid> all;
    for (const auto& shard : shards_) {
        shard->Reading([&](Statements& s) {
            auto& read = s.roundLiveResults.Run(schema::LiveRoundValues(table));
            while (read.Step()) all.push_back({read.Text(0), DecodeStakes(read.Bytes(1)), read.Int(2), read.Int(3)});
        });
    }
    return all;
}

}  // namespace server
