// Players, balances, counters and rolls in SQLite files in WAL mode, owned by this process
// alone (a second server on the same files is refused). Each change is one transaction, but
// the rounds that reach a file while it commits others are booked together in its next one,
// by a thread of the file's; a committed round is in the write-ahead log before its answer leaves, so it survives the
// process being killed. SQLite takes one writer at a time per file, so the players are spread
// by id over a fixed set of files, PATH and PATH.1 to PATH.7, and players in different files
// are booked side by side (eight files book about seven times the rounds of one with many
// players). Each file has one connection serving one statement at a time, and a thread of its
// own that copies the log back into the file, so that no round waits for the disk syncs that
// takes; a log that grows past what that thread keeps up with holds its writers back.
// PATH.lock, beside the files a symlinked PATH leads to, keeps a second server off the set. A
// set missing a file, or with one emptied, is refused: its players would start again. Each file
// keeps its schema version in its user_version, 0 for files from before there were versions.
//
// The live tables' rows are in the first file, and each stake in its player's file. The one
// server on the set orders a stake against its table's moves itself; a settlement pays each
// file's players in a transaction of that file's, the first file last with the table's move, so
// a round cut off between files is finished, and paid once, by the next settlement of it.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/LiveStore.h"
#include "server/PlayerStore.h"

namespace server {

class Shard;

class SqliteStorage final : public PlayerStore, public LiveStore {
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
    // On the file's committer thread, with the rounds that came meanwhile.
    void RecordRoundThen(PlayerRow player, const RoundRow& round, std::optional<RoundAnswer> answer,
                         Booked done) override;
    [[nodiscard]] std::optional<RoundAnswer> FindAnswer(const PlayerRow& player, const std::string& requestKey) override;
    void ForgetAnswers(const PlayerRow& player, std::int64_t before) override;
    void UpdateCounters(const PlayerRow& before, const PlayerRow& after) override;
    void ReplaceSeeds(const PlayerRow& before, const PlayerRow& after) override;
    void BindCredential(const PlayerRow& before, const PlayerRow& after) override;
    void Check() override;
    [[nodiscard]] std::vector<std::string> CommitSettings() override;
    [[nodiscard]] std::uint64_t BackgroundErrors() const override;

    [[nodiscard]] LiveTableRow OpenLiveTable(const LiveTableRow& fresh) override;
    [[nodiscard]] LiveTableRow ReadLiveTable(const LiveTableRow& table) override;
    [[nodiscard]] LiveStakeAnswer Stake(const LiveTableRow& table, const PlayerRow& player, const BetList& add) override;
    [[nodiscard]] LiveStakeAnswer ClearStakes(const LiveTableRow& table, const PlayerRow& player) override;
    [[nodiscard]] LiveStakes StakesOf(const LiveTableRow& table, const PlayerRow& player) override;
    [[nodiscard]] BetList Totals(const LiveTableRow& table) override;
    [[nodiscard]] std::vector<PlayerStakes> RoundStakes(const LiveTableRow& table) override;
    [[nodiscard]] bool MoveLiveTable(const LiveTableRow& before, const LiveTableRow& after) override;
    [[nodiscard]] std::optional<std::vector<LivePaid>> SettleRound(const LiveTableRow& before, const LiveTableRow& after,
                                                                   const std::vector<LivePayout>& payouts) override;
    [[nodiscard]] std::vector<LivePaid> RoundResults(const LiveTableRow& table) override;

private:
    Shard& ShardFor(const std::string& userId);
    std::size_t ShardNumber(const std::string& userId) const;
    // Whether the table is, as stored, at `table`'s round and phase; under liveMutex_.
    bool StandsAt(const LiveTableRow& table) const;
    // A player's stakes with the balance of `player`, read on its file.
    LiveStakes StakesOn(Shard& shard, const LiveTableRow& table, const PlayerRow& player);
    // Runs `change` on the player's stored row and its file, again while another request
    // changed the row meanwhile.
    template <class Change>
    LiveStakeAnswer ChangeStakes(const LiveTableRow& table, const PlayerRow& player, Change&& change);

    std::string path_;  // with symlinks resolved
    int lockFile_ = -1;
    std::vector<std::unique_ptr<Shard>> shards_;
    // A stake holds its table's row shared, a move of the table alone.
    std::shared_mutex liveMutex_;
    std::unordered_map<std::int64_t, LiveTableRow> liveTables_;  // as stored, by key
};

// The engine's name from before there was a choice of engines.
using Storage = SqliteStorage;

}  // namespace server
