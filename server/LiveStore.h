// What a live table (server/LiveTable.h) needs of a database: its own row, the stakes of its
// open round and their settlement. A stake is taken from the balance in the transaction that
// writes it, and only while the table's row says the round is open, so a stake and the close
// of its window are in one order for every server on the database. A table moves on only while
// its row is still at the round and phase the move was worked out from, so two servers never
// close, pay or open a round twice. Both engines implement it beside PlayerStore.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/PlayerStore.h"

namespace server {

enum class LivePhase : std::int64_t { Betting = 0, Closed = 1, Settled = 2, Voided = 3 };

struct LiveTableRow {
    std::int64_t key = 0;
    std::string name = {};
    std::int64_t round = 1;
    LivePhase phase = LivePhase::Betting;
    std::int64_t phaseEnds = 0;  // milliseconds since the epoch
    std::string chainTail = {};  // the last seed of the round's chain, 32 bytes
    std::vector<Roll> record = {};  // the latest rolls, oldest first

    [[nodiscard]] bool SamePlace(const LiveTableRow& other) const {
        return round == other.round && phase == other.phase;
    }
};

// A player's stakes of a round and balance, as the database holds them.
struct LiveStakes {
    BetList stakes{};
    std::int64_t balance = 0;
};

enum class LiveRefusal { None, Closed, Uncovered };

struct LiveStakeAnswer {
    LiveRefusal refusal = LiveRefusal::None;
    LiveStakes now;  // after the change, or as they stand when refused
};

struct PlayerStakes {
    std::int64_t player = 0;  // the player's key
    std::string userId;
    BetList stakes{};
};

// What a settlement pays a player who staked: the stakes back when the round is called off.
struct LivePayout {
    std::int64_t player = 0;
    std::string userId;
    BetList stakes{};
    std::int64_t totalBet = 0;
    std::int64_t paid = 0;
};

// A player's part of a settled round, as the ledger keeps it.
struct LivePaid {
    std::string userId;
    BetList stakes{};
    std::int64_t paid = 0;
    std::int64_t balance = 0;  // after the round
};

// Stakes as kept: a byte of bet type and 8 bytes of amount, most significant first, for each
// type staked.
[[nodiscard]] std::string EncodeStakes(const BetList& stakes);
[[nodiscard]] BetList DecodeStakes(std::string_view bytes);

class LiveStore {
public:
    virtual ~LiveStore() = default;

    // The table named `fresh.name`, made as `fresh` when there is none.
    [[nodiscard]] virtual LiveTableRow OpenLiveTable(const LiveTableRow& fresh) = 0;
    [[nodiscard]] virtual LiveTableRow ReadLiveTable(const LiveTableRow& table) = 0;

    // Adds `add` to the player's stakes of the table's round and takes its sum from the
    // balance, while the round is open and the balance covers it.
    [[nodiscard]] virtual LiveStakeAnswer Stake(const LiveTableRow& table, const PlayerRow& player,
                                                const BetList& add) = 0;
    // Gives every stake of the player in the round back, while the round is open.
    [[nodiscard]] virtual LiveStakeAnswer ClearStakes(const LiveTableRow& table, const PlayerRow& player) = 0;
    [[nodiscard]] virtual LiveStakes StakesOf(const LiveTableRow& table, const PlayerRow& player) = 0;
    // Every player's stakes of the round, added up by type.
    [[nodiscard]] virtual BetList Totals(const LiveTableRow& table) = 0;
    [[nodiscard]] virtual std::vector<PlayerStakes> RoundStakes(const LiveTableRow& table) = 0;

    // Stores `after` while the table is still at `before`'s round and phase; false else.
    [[nodiscard]] virtual bool MoveLiveTable(const LiveTableRow& before, const LiveTableRow& after) = 0;
    // Pays every payout, books it in the ledger, takes the round's stakes away and stores
    // `after`, at once and while the table is still at `before`'s round and phase; the
    // balances after, or none when the table had moved on and nothing was paid.
    [[nodiscard]] virtual std::optional<std::vector<LivePaid>> SettleRound(const LiveTableRow& before,
                                                                           const LiveTableRow& after,
                                                                           const std::vector<LivePayout>& payouts) = 0;
    // What the ledger holds of a round: every player it paid.
    [[nodiscard]] virtual std::vector<LivePaid> RoundResults(const LiveTableRow& table) = 0;
};

}  // namespace server
