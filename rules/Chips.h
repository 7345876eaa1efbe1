// The five chips a player stakes with, by kind: 1 is the smallest, 5 the largest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rules {

inline constexpr std::int32_t kChipKinds = 5;

// 1,000 for kind 1, ten times more each kind up; 0 for no chip.
[[nodiscard]] constexpr std::int64_t ChipValue(std::int32_t kind) {
    if (kind < 1 || kind > kChipKinds) return 0;
    std::int64_t value = 1'000;
    for (std::int32_t k = 1; k < kind; ++k) value *= 10;
    return value;
}

// A stake as a chip stack's text: one character "1" to "5" a chip, largest first, as few
// chips as possible. Past kMostLargestChips of the largest kind, those are written "5(count)",
// so the text stays short whatever the stake; below 1,000 nothing shows.
inline constexpr std::int64_t kMostLargestChips = 20;
[[nodiscard]] std::string ChipText(std::int64_t amount);

// The chips a stack's text names, count by kind (entry 0 unused), and what they add up to.
// Characters that are no chip are skipped.
struct ChipCount {
    std::array<std::int64_t, kChipKinds + 1> byKind{};
    std::int64_t amount = 0;
};
[[nodiscard]] ChipCount ReadChipText(std::string_view text);

}  // namespace rules
