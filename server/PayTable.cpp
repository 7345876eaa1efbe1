/*
 * Turns a roll and a player's bets into winnings, with arrays indexed by bet type throughout.
 * Settle works out one actual roll, while LargestPossibleReturn bounds what any roll could pay and
 * reports when that sum does not fit 64 bits.
 */
#include "server/PayTable.h"

namespace server {

const Multipliers& MacauPayTable() {
    static const Multipliers table = [] {
        Multipliers m{};
        for (const rules::Spot& spot : rules::Spots()) m[static_cast<std::size_t>(spot.type)] = spot.pay;
        return m;
    }();
    return table;
}

Settlement Settle(const BetList& bets, const Roll& roll, const Multipliers& multipliers) {
    Settlement settlement;
    const auto counts = rules::WinningCounts(roll);
    for (std::size_t type = 0; type < kBetTypeCount; ++type) {
        if (counts[type] == 0) continue;
        // Set even when nothing was staked on the type; its winnings are then 0.
        settlement.won[type] = true;
        const std::int64_t stake = bets[type];
        // The stake comes back once, however often the type won: 10 staked at multiplier 1 with a
        // count of 2 gives 10 + 20 = 30.
        settlement.winnings[type] = stake + stake * multipliers[type] * counts[type];
        settlement.totalWinnings += settlement.winnings[type];
    }
    return settlement;
}

std::optional<std::int64_t> LargestPossibleReturn(const BetList& bets, const Multipliers& multipliers) {
    // A bound over all rolls at once: every type winning the most it can.
    std::int64_t sum = 0;
    for (const rules::Spot& spot : rules::Spots()) {
        const auto type = static_cast<std::size_t>(spot.type);
        // A single number can show on all three dice: 100 staked at multiplier 1 counts as 100 * 1
        // * 3 + 100 = 400.
        const std::int64_t times = spot.kind == rules::Kind::Single ? 3 : 1;
        std::int64_t win = 0;
        if (__builtin_mul_overflow(bets[type], multipliers[type], &win) ||
            __builtin_mul_overflow(win, times, &win) || __builtin_add_overflow(win, bets[type], &win) ||
            __builtin_add_overflow(sum, win, &sum)) {
            return std::nullopt;
        }
    }
    return sum;
}

}  // namespace server
