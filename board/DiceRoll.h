// Whether a roll from the server is one that three dice can show. The record comes from the
// wire as 64-bit numbers; anything else is left out of the history and the statistics
// before any sum is taken.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

// At least three values, the first three faces from 1 to 6; values past them are not read.
[[nodiscard]] inline bool IsDiceRoll(std::span<const std::int64_t> roll) {
    return roll.size() >= 3 && std::all_of(roll.begin(), roll.begin() + 3, [](std::int64_t face) {
               return face >= 1 && face <= 6;
           });
}
