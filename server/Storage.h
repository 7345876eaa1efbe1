// Players, balances, counters and rolls in SQLite files in WAL mode, owned by this process
// alone (a second server on the same files is refused). Each change is one transaction; a
// committed round is in the write-ahead log before its answer leaves, so it survives the
// process being killed. SQLite takes one writer at a time per file, so the players are spread
// by id over a fixed set of files, PATH and PATH.1 to PATH.7, and players in different files
// are booked side by side (eight files book about seven times the rounds of one with many
// players). Each file has one connection serving one statement at a time, and a thread of its
// own that copies the log back into the file, so that no round waits for the disk syncs that
// takes; a log that grows past what that thread keeps up with holds its writers back. PATH.lock, beside the files a symlinked PATH leads to, keeps a second server off the
// set. A set missing a file, or with one emptied, is refused: its players would start again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/PayTable.h"

namespace server {

class Shard;

// Rolls a player's record holds, the latest last.
inline constexpr std::size_t kRecordLength = 100;

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// None of the set's files exist, and the storage was not asked to make them.
class NoDatabaseError : public StorageError {
public:
    using StorageError::StorageError;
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

    enum class Open { CreateIfMissing, ExistingOnly };

    // Opens the files, or makes a new set where none of them exist and `open` allows it.
    // Throws StorageError, also when another process holds them or the set is damaged, and
    // NoDatabaseError when there is no set to open.
    explicit Storage(const std::string& path, Open open = Open::CreateIfMissing);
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
    Shard& ShardFor(const std::string& userId);

    int lockFile_ = -1;
    std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace server
