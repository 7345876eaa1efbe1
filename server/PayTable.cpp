#include "server/PayTable.h"

#include <algorithm>
#include <limits>

namespace server {

int bet::CombinationOf(int low, int high) {
    // Offsets of the rows of combinations, by their lower face.
    static constexpr int kOffset[] = {0, 15, 19, 22, 24, 25};
    return kOffset[low] + high;
}

const Multipliers& MacauPayTable() {
    static const Multipliers table = [] {
        Multipliers m{};
        m[bet::kBig] = m[bet::kSmall] = m[bet::kOdd] = m[bet::kEven] = 1;
        m[bet::kAnyTriple] = 24;
        for (int face = 1; face <= 6; ++face) {
            m[bet::TripleOf(face)] = 150;
            m[bet::PairOf(face)] = 8;
            m[bet::SingleOf(face)] = 1;
        }
        for (int low = 1; low <= 5; ++low) {
            for (int high = low + 1; high <= 6; ++high) m[bet::CombinationOf(low, high)] = 5;
        }
        static constexpr std::int64_t kTotals[] = {50, 18, 14, 12, 8, 6, 6};  // totals 4 to 10
        for (int total = 4; total <= 10; ++total) {
            m[bet::TotalOf(total)] = kTotals[total - 4];
            m[bet::TotalOf(21 - total)] = kTotals[total - 4];
        }
        return m;
    }();
    return table;
}

std::array<int, kBetTypeCount> WinningCounts(const Roll& roll) {
    std::array<int, kBetTypeCount> counts{};
    std::array<int, 7> shown{};
    for (int face : roll) ++shown[face];
    const int total = roll[0] + roll[1] + roll[2];

    if (total >= 4 && total <= 17) counts[bet::TotalOf(total)] = 1;
    for (int face = 1; face <= 6; ++face) {
        counts[bet::SingleOf(face)] = shown[face];
        if (shown[face] == 3) {
            counts[bet::kAnyTriple] = 1;
            counts[bet::TripleOf(face)] = 1;
        }
        if (shown[face] == 2) counts[bet::PairOf(face)] = 1;
    }
    for (int low = 1; low <= 5; ++low) {
        for (int high = low + 1; high <= 6; ++high) {
            if (shown[low] > 0 && shown[high] > 0) counts[bet::CombinationOf(low, high)] = 1;
        }
    }
    // The house takes big, small, odd and even on any triple.
    if (counts[bet::kAnyTriple] == 0) {
        counts[total >= 11 ? bet::kBig : bet::kSmall] = 1;
        counts[total % 2 == 1 ? bet::kOdd : bet::kEven] = 1;
    }
    return counts;
}

Settlement Settle(const BetList& bets, const Roll& roll, const Multipliers& multipliers) {
    Settlement settlement;
    const auto counts = WinningCounts(roll);
    for (std::size_t type = 0; type < kBetTypeCount; ++type) {
        if (counts[type] == 0) continue;
        settlement.won[type] = true;
        const std::int64_t stake = bets[type];
        settlement.winnings[type] = stake + stake * multipliers[type] * counts[type];
        settlement.totalWinnings += settlement.winnings[type];
    }
    return settlement;
}

std::optional<std::int64_t> LargestPossibleReturn(const BetList& bets, const Multipliers& multipliers) {
    // A bound over all rolls at once: every type winning the most it can.
    std::int64_t sum = 0;
    for (std::size_t type = 0; type < kBetTypeCount; ++type) {
        const std::int64_t times = type >= static_cast<std::size_t>(bet::SingleOf(1)) ? 3 : 1;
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
