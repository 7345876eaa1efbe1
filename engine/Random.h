// The game's uniform random integers. Not for secrets: seeded from the system once,
// or from a fixed seed in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class Random {
public:
    // A uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    static void InitState(std::uint32_t seed);
    // Lower-case hex digits from the system's random source, for ids made once and kept.
    static std::string HexId(std::size_t digits);
};

}  // namespace engine
