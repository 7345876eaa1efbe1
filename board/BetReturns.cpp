#include "board/BetReturns.h"

#include <algorithm>

#include "board/DiceSlotItemList.h"

std::vector<double> ExactReturns(std::span<const std::int64_t> multipliers) {
    std::vector<std::int64_t> returned(Constants::Max, 0);  // over all 216 rolls, a stake of 1 each
    for (std::int64_t d1 = 1; d1 <= 6; ++d1) {
        for (std::int64_t d2 = 1; d2 <= 6; ++d2) {
            for (std::int64_t d3 = 1; d3 <= 6; ++d3) {
                std::vector<std::int64_t> dice{d1, d2, d3};
                std::vector<std::int64_t> wins(Constants::Max, 0);
                DiceSlotItemList::Result(dice, wins);
                for (int type = 0; type < Constants::Max; ++type) {
                    if (wins[static_cast<std::size_t>(type)] == 0) continue;
                    // The winning rule names a single face once; it pays once per die showing it.
                    std::int64_t times = 1;
                    if (type >= Constants::single_1 && type <= Constants::single_6) {
                        const std::int64_t face = type - Constants::single_1 + 1;
                        times = std::count(dice.begin(), dice.end(), face);
                    }
                    const std::int64_t multiplier =
                        static_cast<std::size_t>(type) < multipliers.size() ? multipliers[static_cast<std::size_t>(type)] : 0;
                    returned[static_cast<std::size_t>(type)] += 1 + multiplier * times;
                }
            }
        }
    }
    std::vector<double> returns;
    returns.reserve(returned.size());
    for (std::int64_t total : returned) returns.push_back(static_cast<double>(total) / 216.0);
    return returns;
}
