// The 52 bet types on three dice and the rules that turn dice numbers into them. Every
// 52-entry list of the game and of the server puts entry i on the type of value i.
#pragma once

#include <cstdint>

namespace rules {

enum eGameType : std::int32_t {
    big = 0,
    small = 1,
    odd = 2,
    even = 3,
    anyTriple = 4,
    triple_1 = 5, triple_2, triple_3, triple_4, triple_5, triple_6,  // face + 4
    pair_1 = 11, pair_2, pair_3, pair_4, pair_5, pair_6,             // face + 10
    domino_12 = 17, domino_13, domino_14, domino_15, domino_16,
    domino_23 = 22, domino_24, domino_25, domino_26,
    domino_34 = 26, domino_35, domino_36,
    domino_45 = 29, domino_46,
    domino_56 = 31,
    total_number_4 = 32, total_number_5, total_number_6, total_number_7, total_number_8,
    total_number_9, total_number_10, total_number_11, total_number_12, total_number_13,
    total_number_14, total_number_15, total_number_16, total_number_17,  // total + 28
    single_1 = 46, single_2, single_3, single_4, single_5, single_6,        // face + 45
    Max = 52,
};

// Arguments are not checked: a total from 4 to 17, a face from 1 to 6.
[[nodiscard]] constexpr std::int32_t TotalOf(std::int64_t total) {
    return static_cast<std::int32_t>(total + 28);
}
[[nodiscard]] constexpr std::int32_t TripleOf(std::int64_t face) {
    return static_cast<std::int32_t>(face + 4);
}
[[nodiscard]] constexpr std::int32_t PairOf(std::int64_t face) {
    return static_cast<std::int32_t>(face + 10);
}
[[nodiscard]] constexpr std::int32_t SingleOf(std::int64_t face) {
    return static_cast<std::int32_t>(face + 45);
}

// Two different faces, the smaller first; -1 when the smaller is not a face from 1 to 5.
[[nodiscard]] constexpr std::int32_t DominoOf(std::int64_t low, std::int64_t high) {
    // The dominoes run in rows by their smaller face, each row one shorter than the last.
    constexpr std::int64_t kRowOffset[] = {0, 15, 19, 22, 24, 25};
    if (low < 1 || low > 5) return -1;
    return static_cast<std::int32_t>(high + kRowOffset[low]);
}

}  // namespace rules
