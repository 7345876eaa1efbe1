// Players, balances, counters and rolls in SQLite files in WAL mode, owned by this process
// alone (a second server on the same files is refused). Each change is one transaction; a
// committed round is in the write-ahead log before its answer leaves, so it survives the
// process being killed. SQLite takes one writer at a time per file, so the players are spread
// by id over a fixed set of files, PATH and PATH.1 to PATH.7, and players in different files
// are booked side by side. Each file has one connection serving one statement at a time, and
// a thread of the storage copies the logs back into the files so that no round waits for the
// disk syncs that takes. PATH.lock keeps a second server off the set.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/PayTable.h"

struct sqlite3;

namespace server {

class Shard;

// Rolls a player's record holds, the latest last.
inline constexpr std::size_t kRecordLength = 100;

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlayerRow {
    std::int64_t key = 0;  // row id, for the rounds
    std::string userId;
    std::string userName;
    std::int64_t money = 0;
    std::int64_t recordViewCount = 0;
    std::int64_t adViewCount = 0;
    std::int64_t adViewRenewalTime = 0;  // seconds since the epoch, UTC
    std::vector<Roll> record;            // the latest rolls, oldest first
};

struct RoundRow {
    Roll dice{};
    std::int64_t totalBet = 0;
    std::int64_t totalWinnings = 0;
    std::int64_t moneyAfter = 0;
    std::int64_t playedAt = 0;
};

class Storage {
public:
    static constexpr int kFiles = 8;
    // The file of number 0 to kFiles - 1 of the set at `path`.
    static std::string FilePath(const std::string& path, int number);

    // Opens or creates the files. Throws StorageError, also when another process holds them.
    explicit Storage(const std::string& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    [[nodiscard]] std::optional<PlayerRow> FindPlayer(const std::string& userId);
    // Every round of the player, oldest first.
    [[nodiscard]] std::vector<RoundRow> Rounds(const PlayerRow& player);

    // Each of these is one transaction. Fills in the new key.
    void InsertPlayer(PlayerRow& player);
    void RenamePlayer(const PlayerRow& player);
    // Books the round with the player's new balance and record, and updates `player` to match.
    void RecordRound(PlayerRow& player, const RoundRow& round);
    // Balance and counters.
    void UpdateCounters(const PlayerRow& player);

private:
    friend class Shard;
    static int OnLogGrown(void* storage, sqlite3* db, const char* name, int pages);
    void CheckpointLoop();
    Shard& ShardFor(const std::string& userId);

    int lockFile_ = -1;
    std::vector<std::unique_ptr<Shard>> shards_;
    std::unique_ptr<std::atomic<bool>[]> due_;  // per file: its log wants a checkpoint
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace server
