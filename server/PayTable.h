// The server's side of a round: which bet types a roll wins, what each type pays, and the
// settlement of a whole bet list. The client keeps its own copy of the winning rule for its
// statistics; the money is decided here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace server {

inline constexpr std::size_t kBetTypeCount = 52;

// Bet types by value, in the order every 52-entry list of the protocol uses.
namespace bet {
inline constexpr int kBig = 0, kSmall = 1, kOdd = 2, kEven = 3, kAnyTriple = 4;
inline constexpr int TripleOf(int face) { return face + 4; }
inline constexpr int PairOf(int face) { return face + 10; }
inline constexpr int TotalOf(int total) { return total + 28; }
inline constexpr int SingleOf(int face) { return face + 45; }
// Two different faces, low < high.
int CombinationOf(int low, int high);
}  // namespace bet

using Roll = std::array<int, 3>;
using BetList = std::array<std::int64_t, kBetTypeCount>;
using Multipliers = std::array<std::int64_t, kBetTypeCount>;

// Macau's published Sic Bo odds, "to one".
const Multipliers& MacauPayTable();

// For each bet type, how many times the roll pays it: 0 for a loss, 1 for a win, and for a
// single face the number of dice showing it. Faces must be 1 to 6.
std::array<int, kBetTypeCount> WinningCounts(const Roll& roll);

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
