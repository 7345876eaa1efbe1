// The server's side of a round: what each bet type pays and the settlement of a whole bet
// list. Which types a roll wins is the shared winning rule; the money is decided here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rules/BetTable.h"
#include "rules/WinningRule.h"

namespace server {

inline constexpr std::size_t kBetTypeCount = rules::kBetTypeCount;

using Roll = rules::Roll;
using BetList = std::array<std::int64_t, kBetTypeCount>;
using Multipliers = std::array<std::int64_t, kBetTypeCount>;

// Macau's published Sic Bo odds, "to one": the pay of every spot of the bet table.
const Multipliers& MacauPayTable();

struct Settlement {
    std::array<std::int64_t, kBetTypeCount> winnings{};  // stake back plus the win, per type
    std::array<bool, kBetTypeCount> won{};
    std::int64_t totalWinnings = 0;
};

// Pays each winning stake stake + stake x multiplier x count.
Settlement Settle(const BetList& bets, const Roll& roll, const Multipliers& multipliers);

// The most a bet list can return on any roll, or none when that would not fit 64 bits.
std::optional<std::int64_t> LargestPossibleReturn(const BetList& bets, const Multipliers& multipliers);

}  // namespace server
