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
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(Generator());
}

void Random::InitState(std::uint32_t seed) { Generator().seed(seed); }

}  // namespace engine
