// Players, balances, counters and rolls in SQLite files in WAL mode, owned by this process
// alone (a second server on the same files is refused). Each change is one transaction; a
// committed round is in the write-ahead log before its answer leaves, so it survives the
// process being killed. SQLite takes one writer at a time per file, so the players are spread
// by id over a fixed set of files, PATH and PATH.1 to PATH.7, and players in different files
// are booked side by side (eight files book about seven times the rounds of one with many
// players). Each file has one connection serving one statement at a time, and a thread of its
// own that copies the log back into the file, so that no round waits for the disk syncs that
// takes; a log that grows past what that thread keeps up with holds its writers back.
// PATH.lock, beside the files a symlinked PATH leads to, keeps a second server off the set. A
// set missing a file, or with one emptied, is refused: its players would start again. Each file
// keeps its schema version in its user_version, 0 for files from before there were versions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/PlayerStore.h"

namespace server {

class Shard;

class SqliteStorage final : public PlayerStore {
public:
    static constexpr int kFiles = 8;
    // The file of number 0 to kFiles - 1 of the set at `path`.
    static std::string FilePath(const std::string& path, int number);

    enum class Open { CreateIfMissing, ExistingOnly };

    // Opens the files, or makes a new set where none of them exist and `open` allows it.
    // Throws StorageError, also when another process holds them or the set is damaged, and
    // NoDatabaseError when there is no set to open.
    explicit SqliteStorage(const std::string& path, Open open = Open::CreateIfMissing);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    [[nodiscard]] std::optional<PlayerRow> FindPlayer(const std::string& userId) override;
    [[nodiscard]] std::vector<RoundRow> Rounds(const PlayerRow& player) override;
    void InsertPlayer(PlayerRow& player) override;
    void RenamePlayer(const PlayerRow& player) override;
    void RecordRound(PlayerRow& player, const RoundRow& round, const RoundAnswer* answer = nullptr) override;
    [[nodiscard]] std::optional<RoundAnswer> FindAnswer(const PlayerRow& player, const std::string& requestKey) override;
    void UpdateCounters(const PlayerRow& before, const PlayerRow& after) override;
    void ReplaceSeeds(const PlayerRow& before, const PlayerRow& after) override;
    void BindCredential(const PlayerRow& before, const PlayerRow& after) override;
    void Check() override;
    [[nodiscard]] std::vector<std::string> CommitSettings() override;
    [[nodiscard]] std::uint64_t BackgroundErrors() const override;

private:
    Shard& ShardFor(const std::string& userId);

    std::string path_;  // with symlinks resolved
    int lockFile_ = -1;
    std::vector<std::unique_ptr<Shard>> shards_;
};

// The engine's name from before there was a choice of engines.
using Storage = SqliteStorage;

}  // namespace server
