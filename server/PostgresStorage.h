// Players, balances, counters and rolls in PostgreSQL through libpq, for any number of servers
// on one database. Nothing about a player is kept in the process, since another server may
// change it: every read goes to the database, and every change is one statement that touches
// the row only while its balance, counters or nonce are still those the change was worked out
// from, a round's own row inserted in that same statement. So two servers never spend one
// balance twice; the loser of a race gets StaleBalanceError.
//
// A pool of connections, each with its statements prepared, serves one statement at a time
// each. The schema is made or brought up to date at start, under an advisory lock so that
// servers starting together do it once, and its version is kept in schema_version. A database
// that cannot be reached at start is a StorageError; one lost later makes each request throw
// DatabaseUnavailableError until a connection opens again (ReconnectBackoff paces the tries).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/LiveStore.h"
#include "server/PlayerStore.h"
#include "server/StorageSchema.h"

struct pg_conn;

namespace server {

// Whether `db` names a PostgreSQL database: a postgresql:// or postgres:// URL, or a libpq
// connection string of key=value pairs. Anything else is a SQLite path.
[[nodiscard]] bool IsPostgresConnection(const std::string& db);
// `db` with its password, if it has one, as "***": fit for messages and logs.
[[nodiscard]] std::string MaskPassword(const std::string& db);

// A connection of its own to `db`, with the settings every connection of the server gets,
// for the caller to PQfinish. Throws DatabaseUnavailableError.
[[nodiscard]] pg_conn* OpenPostgresConnection(const std::string& db);

struct PostgresOptions {
    std::size_t connections = 16;
    std::chrono::milliseconds firstRetry{50};
    std::chrono::milliseconds lastRetry{2'000};
};

class PostgresStorage final : public PlayerStore, public LiveStore {
public:
    static constexpr int kSchemaVersion = schema::kVersion;

    // Opens the pool and makes or migrates the schema. Throws StorageError, with the password
    // masked, when the database cannot be reached (within 5 s unless `db` sets
    // connect_timeout) or holds a schema newer than this server's.
    explicit PostgresStorage(const std::string& db, PostgresOptions options = {});
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    [[nodiscard]] std::optional<PlayerRow> FindPlayer(const std::string& userId) override;
    [[nodiscard]] std::vector<RoundRow> Rounds(const PlayerRow& player) override;
    // Throws StaleBalanceError when another server made the same player meanwhile.
    void InsertPlayer(PlayerRow& player) override;
    void RenamePlayer(const PlayerRow& player) override;
    void RecordRound(PlayerRow& player, const RoundRow& round, const RoundAnswer* answer = nullptr) override;
    [[nodiscard]] std::optional<RoundAnswer> FindAnswer(const PlayerRow& player, const std::string& requestKey) override;
    void ForgetAnswers(const PlayerRow& player, std::int64_t before) override;
    void UpdateCounters(const PlayerRow& before, const PlayerRow& after) override;
    void ReplaceSeeds(const PlayerRow& before, const PlayerRow& after) override;
    void BindCredential(const PlayerRow& before, const PlayerRow& after) override;
    // Writes the schema version as it is; throws DatabaseUnavailableError while the database
    // is lost, StorageError while it takes no writes.
    void Check() override;
    [[nodiscard]] std::vector<std::string> CommitSettings() override;
    [[nodiscard]] std::uint64_t BackgroundErrors() const override { return 0; }

    // Each a statement of its own, a stake or a settlement with all it changes in one.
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
    class Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace server
