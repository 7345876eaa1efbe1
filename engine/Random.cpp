/*
 * Range draws from one generator kept for the whole run, which InitState reseeds for repeatable
 * results; HexId reads the system's random source directly, so a fixed seed does not fix its ids.
 */
#include "engine/Random.h"

#include <random>

namespace engine {
namespace {

std::mt19937& Generator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

}  // namespace

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The distribution includes both its ends, hence the minus one.
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(Generator());
}

void Random::InitState(std::uint32_t seed) { Generator().seed(seed); }

std::string Random::HexId(std::size_t digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    id.reserve(digits);
    unsigned word = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // One word yields eight digits, lowest four bits first: 0x1234abcd becomes "dcba4321".
        if (i % 8 == 0) word = source();
        id += kHex[(word >> (i % 8 * 4)) & 0xF];
    }
    return id;
}

}  // namespace engine
