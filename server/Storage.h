// Players, balances, counters and rolls in one SQLite file in WAL mode. Each change is one
// transaction; a committed round is in the write-ahead log before its answer leaves, so it
// survives the process being killed. Connections are pooled so that reads run side by side;
// writers take turns on a gate of our own instead of SQLite's sleeping busy handler.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/PayTable.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlayerRow {
    std::int64_t key = 0;  // row id, for the rolls
    std::string userId;
    std::string userName;
    std::int64_t money = 0;
    std::int64_t recordViewCount = 0;
    std::int64_t adViewCount = 0;
    std::int64_t adViewRenewalTime = 0;  // seconds since the epoch, UTC
};

struct RoundRow {
    Roll dice{};
    std::int64_t totalBet = 0;
    std::int64_t totalWinnings = 0;
    std::int64_t moneyAfter = 0;
    std::int64_t playedAt = 0;
};

class Storage {
    class Connection;

public:
    // Opens or creates the file. Throws StorageError.
    explicit Storage(const std::string& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // A pooled connection for one request; give it back by letting it go.
    class Session {
    public:
        Session(Storage& storage, std::unique_ptr<Connection> connection);
        ~Session();
        Session(Session&&) noexcept;
        Session& operator=(Session&&) = delete;

        [[nodiscard]] std::optional<PlayerRow> FindPlayer(const std::string& userId);
        // The player's latest rolls, oldest first.
        [[nodiscard]] std::vector<Roll> RecentRolls(std::int64_t playerKey, int limit);
        // Every round of the player, oldest first.
        [[nodiscard]] std::vector<RoundRow> Rounds(std::int64_t playerKey);

        // Each of these is one transaction; the row is filled in with the new key.
        void InsertPlayer(PlayerRow& player);
        void RenamePlayer(std::int64_t playerKey, const std::string& userName);
        void RecordRound(std::int64_t playerKey, const RoundRow& round);
        void UpdateCounters(const PlayerRow& player);

    private:
        template <class Work>
        void WriteTransaction(Work&& work);

        Storage* storage_;
        std::unique_ptr<Connection> connection_;
    };

    [[nodiscard]] Session Open();

private:
    std::string path_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> pool_;
    std::mutex writeGate_;
};

}  // namespace server
