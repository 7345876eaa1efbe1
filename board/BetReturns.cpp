/*
 * Adds up, over all 216 rolls, what a stake of 1 brings back on each bet type, then divides by 216
 * for the average.
 */
#include "board/BetReturns.h"

#include "rules/WinningRule.h"

std::vector<double> ExactReturns(std::span<const std::int64_t> multipliers) {
    std::vector<std::int64_t> returned(rules::kBetTypeCount, 0);  // over all 216 rolls, a stake of 1 each
    for (int d1 = 1; d1 <= 6; ++d1) {
        for (int d2 = 1; d2 <= 6; ++d2) {
            for (int d3 = 1; d3 <= 6; ++d3) {
                const auto wins = rules::WinningCounts({d1, d2, d3});
                for (std::size_t type = 0; type < wins.size(); ++type) {
                    if (wins[type] == 0) continue;
                    // Types past the table's end win nothing beyond the stake.
                    const std::int64_t multiplier = type < multipliers.size() ? multipliers[type] : 0;
                    // The stake comes back once, however high the count: multiplier 1 and count 2
                    // return 3.
                    returned[type] += 1 + multiplier * wins[type];
                }
            }
        }
    }
    std::vector<double> returns;
    returns.reserve(returned.size());
    for (std::int64_t total : returned) returns.push_back(static_cast<double>(total) / 216.0);
    return returns;
}
