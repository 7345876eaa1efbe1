#include "rules/WinningRule.h"

#include <algorithm>

namespace rules {

std::array<int, kBetTypeCount> WinningCounts(const Roll& roll) {
    std::array<int, 7> shown{};  // by face
    for (int face : roll) {
        if (face >= 1 && face <= 6) ++shown[static_cast<std::size_t>(face)];
    }
    const int sum = roll[0] + roll[1] + roll[2];
    const bool triple = std::find(shown.begin() + 1, shown.end(), 3) != shown.end();
    auto shows = [&](int face) { return shown[static_cast<std::size_t>(face)]; };

    std::array<int, kBetTypeCount> counts{};
    for (const Spot& spot : Spots()) {
        const auto [face, other] = spot.faces;
        int times = 0;
        switch (spot.kind) {
            // The house takes big, small, odd and even on any triple.
            case Kind::Big: times = !triple && sum >= 11; break;
            case Kind::Small: times = !triple && sum <= 10; break;
            case Kind::Odd: times = !triple && sum % 2 != 0; break;
            case Kind::Even: times = !triple && sum % 2 == 0; break;
            case Kind::AnyTriple: times = triple; break;
            case Kind::Triple: times = shows(face) == 3; break;
            case Kind::Pair: times = shows(face) == 2; break;
            case Kind::Domino: times = shows(face) > 0 && shows(other) > 0; break;
            case Kind::Total: times = sum == spot.total; break;
            case Kind::Single: times = shows(face); break;
        }
        counts[static_cast<std::size_t>(spot.type)] = times;
    }
    return counts;
}

}  // namespace rules
