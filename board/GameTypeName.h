// The name of a bet type as the game spells it ("big", "domino_12", "total_number_4").
#pragma once

#include <cstdint>
#include <string_view>

// "Max" for 52 and "" for anything outside 0 to 52.
[[nodiscard]] std::string_view GameTypeName(std::int32_t gameType);
