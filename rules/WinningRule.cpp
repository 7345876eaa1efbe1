/*
 * Tallies a roll once into dice per face, their sum and a triple flag, then judges every spot of
 * the bet table against that tally. Results are stored by bet type. A roll of 2, 2, 5 has sum 9
 * and wins small, odd, pair_2, domino_25, total_number_9 and single_5 once, and single_2 twice.
 */
#include "rules/WinningRule.h"

#include <algorithm>

namespace rules {

namespace {

struct Faces {
    std::array<int, 7> shown{};  // dice showing each face
    int sum = 0;
    bool triple = false;

    [[nodiscard]] int Shows(int face) const { return shown[static_cast<std::size_t>(face)]; }
};

int TimesWon(const Spot& spot, const Faces& roll) {
    const auto [face, other] = spot.faces;
    switch (spot.kind) {
        // The house takes big, small, odd and even on any triple.
        case Kind::Big:
            return !roll.triple && roll.sum >= 11;
        case Kind::Small:
            return !roll.triple && roll.sum <= 10;
        case Kind::Odd:
            return !roll.triple && roll.sum % 2 != 0;
        case Kind::Even:
            return !roll.triple && roll.sum % 2 == 0;
        case Kind::AnyTriple:
            return roll.triple;
        case Kind::Triple:
            return roll.Shows(face) == 3;
        case Kind::Pair:
            // Exactly two: three dice alike win the triple and lose the pair of that face.
            return roll.Shows(face) == 2;
        case Kind::Domino:
            return roll.Shows(face) > 0 && roll.Shows(other) > 0;
        case Kind::Total:
            return roll.sum == spot.total;
        case Kind::Single:
            // The count itself is the result, which is how a single pays per die.
            return roll.Shows(face);
    }
    return 0;
}

}  // namespace

std::array<int, kBetTypeCount> WinningCounts(const Roll& roll) {
    Faces faces;
    for (int face : roll) {
        if (face >= 1 && face <= 6) ++faces.shown[static_cast<std::size_t>(face)];
        faces.sum += face;
    }
    // The search starts at face 1, since entry 0 stands for no face.
    faces.triple = std::find(faces.shown.begin() + 1, faces.shown.end(), 3) != faces.shown.end();

    std::array<int, kBetTypeCount> counts{};
    for (const Spot& spot : Spots()) counts[static_cast<std::size_t>(spot.type)] = TimesWon(spot, faces);
    return counts;
}

}  // namespace rules
