// Which bet types a roll of three dice wins, and how many times each pays. The server
// settles with it; the client counts its win statistics with it.
#pragma once

#include <array>

#include "rules/BetTable.h"

namespace rules {

using Roll = std::array<int, 3>;

// For each bet type: 0 for a loss, 1 for a win, and for a single face the number of dice
// showing it. A face outside 1 to 6 shows nothing.
[[nodiscard]] std::array<int, kBetTypeCount> WinningCounts(const Roll& roll);

}  // namespace rules
