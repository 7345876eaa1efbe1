// The table's limits as the player reads them: in full under the pay table, and in short
// beside the chips, in the chips' own figures. Empty where the server set none.
#pragma once

#include "lang/Text.h"
#include "table/Round.h"

namespace table {

// "Table limits: $ 1,000 to $ 100,000 a spot, at most $ 500,000 a round, ...".
[[nodiscard]] lang::Text LimitsLine(const StakeLimits& limits);
// "LIMITS 1K–100K": what a spot takes; empty when a spot has no limit of its own.
[[nodiscard]] lang::Text LimitsCaption(const StakeLimits& limits);

}  // namespace table
