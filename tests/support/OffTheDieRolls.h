// Rolls a server might send that no three dice can show: faces off 1 to 6, up to the ends
// of the 64-bit range, where a sum of the faces overflows.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace testing_support {

inline constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

inline const std::vector<std::vector<std::int64_t>> kOffTheDieRolls = {
    {kInt64Max, kInt64Max, kInt64Max},
    {kInt64Max, 1, 1},
    {1, kInt64Max, kInt64Max},
    {kInt64Min, kInt64Min, kInt64Min},
    {kInt64Min, -1, 6},
    {3, kInt64Min, 3},
    {0, 3, 4},
    {7, 1, 1},
    {-1, 6, 6},
    {6, 6, 7},
    {7, 7, 9},
};

}  // namespace testing_support
