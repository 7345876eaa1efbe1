// What the request handler needs of a database: players, their balances and counters, and
// their rounds. Each change is one transaction, and a change of money is made in the database
// only while the stored balance is still the one it was worked out from, so that no lock
// outside the database is needed to keep a balance right. SQLite is the engine in
// server/Storage.h, PostgreSQL the one in server/PostgresStorage.h.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/PayTable.h"

namespace server {

// Rolls a player's record holds, the latest last.
inline constexpr std::size_t kRecordLength = 100;
// Keys of a player's latest keyed rounds, named in the player's row: a round under one of them
// is answered again without a search.
inline constexpr std::int64_t kAnswersKept = 4;
// How long a keyed round's answer is kept at least, however many rounds follow, and whatever the
// nonce or the seeds do meanwhile: a client asks for a lost answer again for less.
inline constexpr std::int64_t kAnswerKeptSeconds = 10 * 60;
// Answers past their time are forgotten once in this many keyed rounds of a player.
inline constexpr std::int64_t kForgetAnswersEvery = 16;

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// There is no database to open, and the storage was not asked to make one.
class NoDatabaseError : public StorageError {
public:
    using StorageError::StorageError;
};

// The database cannot be reached now, or was lost before it answered; a change may or may not
// have been made, so the request is answered as refused, never as done.
class DatabaseUnavailableError : public StorageError {
public:
    using StorageError::StorageError;
};

// The stored balance or counters are no longer those a change was worked out from; nothing
// was changed.
class StaleBalanceError : public StorageError {
public:
    using StorageError::StorageError;
};

struct PlayerRow {
    std::int64_t key = 0;  // row id, for the rounds
    std::string userId = {};
    std::string userName = {};
    std::int64_t money = 0;
    std::int64_t recordViewCount = 0;
    std::int64_t adViewCount = 0;
    std::int64_t adViewRenewalTime = 0;  // seconds since the epoch, UTC
    std::vector<Roll> record = {};       // the latest rolls, oldest first
    // What the rolls are derived from; both seeds are empty for a player from before there
    // were any, until given them.
    std::string serverSeed = {};  // 32 bytes
    std::string clientSeed = {};
    std::int64_t nonce = 0;  // rounds played with serverSeed
    // The request keys of the kept answers, one a slot, then the slot of the latest, separated
    // by spaces (PlayerRecord.h).
    std::string requestKeys = {};
    // The SHA-256 of the secret of the device the player belongs to; empty for a player from
    // before there were any, until a login brings one.
    std::string credential = {};
};

struct RoundRow {
    Roll dice{};
    std::int64_t totalBet = 0;
    std::int64_t totalWinnings = 0;
    std::int64_t moneyAfter = 0;
    std::int64_t playedAt = 0;
};

// A round's answer, kept under the key the client named the round with.
struct RoundAnswer {
    std::string requestKey;
    std::string requestDigest;  // SHA-256 of the request's body, 32 bytes
    std::string text;           // bytes, as the request handler keeps an answer
    std::int64_t answeredAt = 0;  // seconds since 1970, as the server's clock said
};

class PlayerStore {
public:
    virtual ~PlayerStore() = default;

    [[nodiscard]] virtual std::optional<PlayerRow> FindPlayer(const std::string& userId) = 0;
    // Every round of the player, oldest first.
    [[nodiscard]] virtual std::vector<RoundRow> Rounds(const PlayerRow& player) = 0;

    // Fills in the new key.
    virtual void InsertPlayer(PlayerRow& player) = 0;
    virtual void RenamePlayer(const PlayerRow& player) = 0;
    // Books the round with the player's new balance and record, and one more on the nonce, while
    // the stored balance, nonce and seed are still `player`'s, and updates `player` to match;
    // with `answer`, keeps it in the same transaction. Throws StaleBalanceError else.
    virtual void RecordRound(PlayerRow& player, const RoundRow& round, const RoundAnswer* answer = nullptr) = 0;
    // Books the round as RecordRound does, and calls `done` once it is committed, with the
    // player as booked, or once it is not, with the error RecordRound would throw. An engine may
    // call it later, from a thread of its own; this one books it at once.
    using Booked = std::function<void(std::exception_ptr failed, const PlayerRow& player)>;
    virtual void RecordRoundThen(PlayerRow player, const RoundRow& round, std::optional<RoundAnswer> answer,
                                 Booked done) {
        try {
            RecordRound(player, round, answer ? &*answer : nullptr);
        } catch (...) {
            done(std::current_exception(), player);
            return;
        }
        done(nullptr, player);
    }
    // The kept answer of the player's round named `requestKey`, if it is still kept.
    [[nodiscard]] virtual std::optional<RoundAnswer> FindAnswer(const PlayerRow& player, const std::string& requestKey) = 0;
    // Forgets the player's kept answers given before `before` (seconds since 1970).
    virtual void ForgetAnswers(const PlayerRow& player, std::int64_t before) = 0;
    // Stores `after`'s balance and counters while the stored ones are still `before`'s.
    // Throws StaleBalanceError else.
    virtual void UpdateCounters(const PlayerRow& before, const PlayerRow& after) = 0;
    // Stores `after`'s seeds and nonce while the stored ones are still `before`'s. Throws
    // StaleBalanceError else.
    virtual void ReplaceSeeds(const PlayerRow& before, const PlayerRow& after) = 0;

    // Stores `after`'s credential while the stored one is still `before`'s: a first device's, or
    // a new secret's. Throws StaleBalanceError else.
    virtual void BindCredential(const PlayerRow& before, const PlayerRow& after) = 0;

    // Reads and writes every file; throws StorageError naming the one that cannot be used.
    virtual void Check() = 0;
    // What every connection that commits reads back of the setting its commits' durability
    // rests on: "synchronous=N" on SQLite (1 is NORMAL), "synchronous_commit=V" on PostgreSQL.
    [[nodiscard]] virtual std::vector<std::string> CommitSettings() = 0;
    // Failures of the work the storage does on its own, such as copying logs back.
    [[nodiscard]] virtual std::uint64_t BackgroundErrors() const = 0;
};

}  // namespace server
