// The five chips a player stakes with, by kind: 1 is the smallest, 5 the largest.
#pragma once

#include <cstdint>

namespace rules {

inline constexpr std::int32_t kChipKinds = 5;

// 1,000 for kind 1, ten times more each kind up; 0 for no chip.
[[nodiscard]] constexpr std::int64_t ChipValue(std::int32_t kind) {
    if (kind < 1 || kind > kChipKinds) return 0;
    std::int64_t value = 1'000;
    for (std::int32_t k = 1; k < kind; ++k) value *= 10;
    return value;
}

}  // namespace rules
