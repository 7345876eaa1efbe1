// The tables both engines keep, their statements and how a schema is brought up to date, said
// once; each engine renders them in its own SQL through a Dialect of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "server/LiveStore.h"
#include "server/PlayerRecord.h"
#include "server/PlayerStore.h"

namespace server::schema {

// Version 1: the players, their rounds, and the rounds of a player in order. Version 2: the
// answers of a player's latest rounds, by the key the client named each with, and the keys in
// the player's row; the credential of the device each player belongs to. Version 3: the live
// tables, the stakes of their open rounds and what each round paid each player. Version 4: when
// each kept answer was given, so that answers are kept for a time rather than a count.
inline constexpr int kVersion = 4;

enum class Type { Key, Integer, SmallInteger, Text, Bytes };

struct Column {
    const char* name;
    Type type;
    bool unique = false;
    // Added after the table was first made: rows from before hold the empty value or 0.
    bool defaulted = false;
    const char* references = nullptr;  // a table whose key this holds
    int since = 1;                      // the schema version that added it
};

struct Table {
    const char* name;
    std::span<const Column> columns;
    std::span<const char* const> uniqueTogether = {};  // columns whose values no two rows share
};

struct Index {
    const char* name;
    const char* table;
    std::span<const char* const> columns;
    bool sharedOnly = false;  // built only where several servers share the database
};

inline constexpr Column kPlayerColumns[] = {
    {.name = "key", .type = Type::Key},  // row id, for the rounds
    {.name = "user_id", .type = Type::Text, .unique = true},
    {.name = "user_name", .type = Type::Text},
    {.name = "money", .type = Type::Integer},
    {.name = "record_view_count", .type = Type::Integer},
    {.name = "ad_view_count", .type = Type::Integer},
    {.name = "ad_view_renewal_time", .type = Type::Integer},
    {.name = "record", .type = Type::Bytes},  // the latest rolls, a byte each, oldest first
    {.name = "server_seed", .type = Type::Bytes, .defaulted = true},
    {.name = "client_seed", .type = Type::Text, .defaulted = true},
    {.name = "nonce", .type = Type::Integer, .defaulted = true},  // rounds played with server_seed
    // The keys of the answers kept in round_answers, by slot, and the latest's slot; see kAnswersKept.
    {.name = "request_keys", .type = Type::Text, .defaulted = true, .since = 2},
    {.name = "credential", .type = Type::Bytes, .defaulted = true, .since = 2},  // SHA-256 of the device's secret
};
inline constexpr Table kPlayers{"players", kPlayerColumns};

inline constexpr Column kRoundColumns[] = {
    {.name = "key", .type = Type::Key},
    {.name = "player", .type = Type::Integer, .references = "players"},
    {.name = "die1", .type = Type::SmallInteger},
    {.name = "die2", .type = Type::SmallInteger},
    {.name = "die3", .type = Type::SmallInteger},
    {.name = "total_bet", .type = Type::Integer},
    {.name = "total_winnings", .type = Type::Integer},
    {.name = "money_after", .type = Type::Integer},
    {.name = "played_at", .type = Type::Integer},
};
inline constexpr Table kRounds{"rounds", kRoundColumns};

// The answers of a player's keyed rounds, kept so that a round sent again is answered as it was
// the first time instead of being played twice: for kAnswerKeptSeconds at least, after which the
// handler forgets them. Each round takes the slot after the latest's (in rows from before the
// latest was named, the one of its nonce); the player's row names the keys of the latest
// kAnswersKept, and the latest slot, so that a round with a new key reads nothing more.
using server::kAnswersKept;
inline constexpr Column kRoundAnswerColumns[] = {
    {.name = "key", .type = Type::Key},
    {.name = "player", .type = Type::Integer, .references = "players"},
    {.name = "slot", .type = Type::Integer},
    {.name = "request_key", .type = Type::Text},
    {.name = "request_digest", .type = Type::Bytes},  // SHA-256 of the request's body
    {.name = "answer", .type = Type::Bytes},  // as the request handler keeps it
    {.name = "answered_at", .type = Type::Integer, .defaulted = true, .since = 4},  // seconds since 1970
};
inline constexpr const char* kRoundAnswerSlot[] = {"player", "slot"};
inline constexpr Table kRoundAnswers{"round_answers", kRoundAnswerColumns, kRoundAnswerSlot};

// A player's rounds read by player, oldest first: by operators of a shared database. No
// request reads them, and the embedded engine's files would pay for it in every round (an
// index entry written with each, about a fifth of the rounds a second), so it builds none.
inline constexpr const char* kRoundsOfPlayerColumns[] = {"player", "key"};
inline constexpr Index kRoundsOfPlayer{"rounds_of_player", "rounds", kRoundsOfPlayerColumns, true};

// A live table (server/LiveStore.h): the round it is at, in what phase until when, the last
// seed of the round's chain and the latest rolls. On SQLite it lives in the set's first file.
inline constexpr Column kLiveTableColumns[] = {
    {.name = "key", .type = Type::Key},
    {.name = "name", .type = Type::Text, .unique = true},
    {.name = "round", .type = Type::Integer},
    {.name = "phase", .type = Type::SmallInteger},  // LivePhase
    {.name = "phase_ends", .type = Type::Integer},  // milliseconds since the epoch
    {.name = "chain_tail", .type = Type::Bytes},
    {.name = "record", .type = Type::Bytes},  // as a player's
};
inline constexpr Table kLiveTables{"shared_tables", kLiveTableColumns};

// The accepted stakes of a table's round not yet settled, one row a player and bet type, in
// the player's own file on SQLite. A settlement takes them away.
inline constexpr Column kLiveStakeColumns[] = {
    {.name = "key", .type = Type::Key},
    {.name = "shared_table", .type = Type::Integer},
    {.name = "round", .type = Type::Integer},
    {.name = "player", .type = Type::Integer, .references = "players"},
    {.name = "bet_type", .type = Type::SmallInteger},
    {.name = "amount", .type = Type::Integer},
};
inline constexpr const char* kLiveStakeOfType[] = {"shared_table", "round", "player", "bet_type"};
inline constexpr Table kLiveStakes{"shared_stakes", kLiveStakeColumns, kLiveStakeOfType};

// What a settled or called-off round did to each player who staked: the ledger of the live
// table, beside the player's rounds.
inline constexpr Column kLiveResultColumns[] = {
    {.name = "key", .type = Type::Key},
    {.name = "shared_table", .type = Type::Integer},
    {.name = "round", .type = Type::Integer},
    {.name = "player", .type = Type::Integer, .references = "players"},
    {.name = "stakes", .type = Type::Bytes},  // EncodeStakes
    {.name = "total_bet", .type = Type::Integer},
    {.name = "total_winnings", .type = Type::Integer},  // the stakes back when called off
    {.name = "money_after", .type = Type::Integer},
};
inline constexpr const char* kLiveResultOfPlayer[] = {"shared_table", "round", "player"};
inline constexpr Table kLiveResults{"shared_payouts", kLiveResultColumns, kLiveResultOfPlayer};

// What an engine's database calls things.
struct Dialect {
    const char* key;  // a table's own key, with its clauses
    const char* integer;
    const char* smallInteger;
    const char* text;
    const char* bytes;
    const char* emptyBytes;        // the literal
    const char* integerParameter;  // how an integer is sent
    bool ifNotExists;              // tables and indexes may be there already
    bool numberedParameters;       // $1, $2 rather than ?
    bool shared;                   // several servers share the database
};

[[nodiscard]] std::string ColumnDefinition(const Column& column, const Dialect& dialect);
// With the columns of `version` and before.
[[nodiscard]] std::string CreateTable(const Table& table, const Dialect& dialect, int version = kVersion);
[[nodiscard]] std::string CreateIndex(const Index& index, const Dialect& dialect);

// The database holds a schema newer than this server's.
class NewerSchemaError : public StorageError {
public:
    using StorageError::StorageError;
};

// The statements that make `version` of the schema from the one before.
[[nodiscard]] std::vector<std::string> StepTo(int version, const Dialect& dialect);
// Brings a database at `stored` to kVersion, running `step` for each later version in order,
// all in the one transaction the caller holds. Throws NewerSchemaError for a newer schema.
void Migrate(int stored, const std::function<void(int version)>& step);

struct Bytes {
    std::string bytes;
};
using Value = std::variant<std::int64_t, std::string, Bytes>;  // the string is text

// A statement's text and the types of its parameters, in order.
struct Sql {
    std::string text;
    std::vector<Type> parameters;
};

// A change of a player's row made only while the columns `expected` still hold what it was
// worked out from; with any of them changed meanwhile, it changes nothing.
struct ConditionalUpdate {
    std::span<const char* const> set;
    std::span<const char* const> expected;
};
inline constexpr const char* kRoundSets[] = {"money", "record", "nonce", "request_keys"};
// The nonce moves on in the round's own statement: a round costs no second row write.
// The seed too: a reveal starts a new seed at nonce 0, and a round rolled from the old one must
// not be booked on the new one at the same nonce.
inline constexpr const char* kRoundExpects[] = {"money", "nonce", "server_seed"};
inline constexpr ConditionalUpdate kSetRound{kRoundSets, kRoundExpects};
inline constexpr const char* kCounters[] = {"money", "record_view_count", "ad_view_count", "ad_view_renewal_time"};
inline constexpr ConditionalUpdate kSetCounters{kCounters, kCounters};
inline constexpr const char* kSeeds[] = {"server_seed", "client_seed", "nonce"};
inline constexpr ConditionalUpdate kSetSeeds{kSeeds, kSeeds};
inline constexpr const char* kCredential[] = {"credential"};
inline constexpr ConditionalUpdate kSetCredential{kCredential, kCredential};

[[nodiscard]] Sql FindPlayer(const Dialect& dialect);
[[nodiscard]] Sql PlayerRounds(const Dialect& dialect);
[[nodiscard]] Sql InsertPlayer(const Dialect& dialect);
[[nodiscard]] Sql RenamePlayer(const Dialect& dialect);
[[nodiscard]] Sql InsertRound(const Dialect& dialect);
// The answer a player's round with a request key got: request_digest, answer.
[[nodiscard]] Sql FindAnswer(const Dialect& dialect);
// Puts a round's answer in the player's slot for it, over the one there.
[[nodiscard]] Sql KeepAnswer(const Dialect& dialect);
[[nodiscard]] Sql ForgetAnswers(const Dialect& dialect);
// UPDATE players SET the new values WHERE key = ? AND each expected column = its old value.
[[nodiscard]] Sql Update(const ConditionalUpdate& update, const Dialect& dialect);

// The values the statements above take, in their order.
[[nodiscard]] std::vector<Value> InsertPlayerValues(const PlayerRow& player);
[[nodiscard]] std::vector<Value> RenamePlayerValues(const PlayerRow& player);
[[nodiscard]] std::vector<Value> InsertRoundValues(std::int64_t playerKey, const RoundRow& round);
[[nodiscard]] std::vector<Value> FindAnswerValues(const PlayerRow& player, const std::string& requestKey);
// `player` as it was before the round.
[[nodiscard]] std::vector<Value> KeepAnswerValues(const PlayerRow& player, const RoundAnswer& answer);
[[nodiscard]] std::vector<Value> ForgetAnswersValues(const PlayerRow& player, std::int64_t before);
[[nodiscard]] std::vector<Value> UpdateValues(const ConditionalUpdate& update, const PlayerRow& before,
                                              const PlayerRow& after);

// The live tables' statements that both engines run as they are. A table is named by its key
// and round, a player by its key.
[[nodiscard]] Sql FindLiveTable(const Dialect& dialect);  // by name, as ReadLiveTable reads it
[[nodiscard]] Sql InsertLiveTable(const Dialect& dialect);
// Every column but the key and the name, while round and phase are still the old ones.
[[nodiscard]] Sql MoveLiveTable(const Dialect& dialect);
[[nodiscard]] Sql PlayerLiveStakes(const Dialect& dialect);  // bet_type, amount
[[nodiscard]] Sql RoundLiveStakes(const Dialect& dialect);   // player, user_id, bet_type, amount
[[nodiscard]] Sql LiveTotals(const Dialect& dialect);        // bet_type, the sum of its amounts
[[nodiscard]] Sql RoundLiveResults(const Dialect& dialect);  // user_id, stakes, total_winnings, money_after
// A stake added to what the player has on the type; SQLite takes a stake one type at a time.
[[nodiscard]] Sql AddLiveStake(const Dialect& dialect);
[[nodiscard]] Sql ClearLiveStakes(const Dialect& dialect);  // one player's
[[nodiscard]] Sql DropLiveStakes(const Dialect& dialect);   // the round's
[[nodiscard]] Sql InsertLiveResult(const Dialect& dialect);

[[nodiscard]] std::vector<Value> LiveTableValues(const LiveTableRow& table);  // InsertLiveTable's
[[nodiscard]] std::vector<Value> MoveLiveTableValues(const LiveTableRow& before, const LiveTableRow& after);
[[nodiscard]] std::vector<Value> LiveRoundValues(const LiveTableRow& table);  // key, round
[[nodiscard]] std::vector<Value> LivePlayerValues(const LiveTableRow& table, std::int64_t player);
[[nodiscard]] std::vector<Value> LiveStakeValues(const LiveTableRow& table, std::int64_t player, std::size_t type,
                                                 std::int64_t amount);
[[nodiscard]] std::vector<Value> LiveResultValues(const LiveTableRow& table, const LivePayout& payout,
                                                  std::int64_t moneyAfter);

template <class Row>
[[nodiscard]] LiveTableRow ReadLiveTable(const Row& row);

// "bigint, bytea, ...": how each parameter of `sql` is sent.
[[nodiscard]] std::string ParameterTypes(const Sql& sql, const Dialect& dialect);

// A row of FindPlayer or PlayerRounds, whatever the engine's row gives Int, Text and Bytes of
// a column by number.
template <class Row>
[[nodiscard]] PlayerRow ReadPlayer(const Row& row);
template <class Row>
[[nodiscard]] RoundRow ReadRound(const Row& row);

// Why a conditional change of `userId` changed nothing.
[[nodiscard]] std::string StaleMessage(const std::string& userId);

template <class Row>
PlayerRow ReadPlayer(const Row& row) {
    return {.key = row.Int(0),
            .userId = row.Text(1),
            .userName = row.Text(2),
            .money = row.Int(3),
            .recordViewCount = row.Int(4),
            .adViewCount = row.Int(5),
            .adViewRenewalTime = row.Int(6),
            .record = DecodeRecord(row.Bytes(7)),
            .serverSeed = row.Bytes(8),
            .clientSeed = row.Text(9),
            .nonce = row.Int(10),
            .requestKeys = row.Text(11),
            .credential = row.Bytes(12)};
}

template <class Row>
RoundRow ReadRound(const Row& row) {
    return {.dice = {static_cast<int>(row.Int(0)), static_cast<int>(row.Int(1)), static_cast<int>(row.Int(2))},
            .totalBet = row.Int(3),
            .totalWinnings = row.Int(4),
            .moneyAfter = row.Int(5),
            .playedAt = row.Int(6)};
}

template <class Row>
LiveTableRow ReadLiveTable(const Row& row) {
    return {.key = row.Int(0),
            .name = row.Text(1),
            .round = row.Int(2),
            .phase = static_cast<LivePhase>(row.Int(3)),
            .phaseEnds = row.Int(4),
            .chainTail = row.Bytes(5),
            .record = DecodeRecord(row.Bytes(6))};
}

}  // namespace server::schema
