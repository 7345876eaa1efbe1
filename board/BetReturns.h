// What each bet type returns over the 216 equally likely rolls of three dice, under a pay
// table: the stake back plus the win, on average, for a stake of 1. The house edge is one
// less this.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "table/Constants.h"

// Entry i for bet type i; multipliers are "to one", entry i for bet type i.
[[nodiscard]] std::vector<double> ExactReturns(std::span<const std::int64_t> multipliers);

// The bet types in the groups the board lays out, each a run of consecutive types.
struct BetGroup {
    std::string_view name;
    int first;
    int last;
};
inline constexpr std::array<BetGroup, 7> kBetGroups{{
    {"big/small", Constants::big, Constants::small},
    {"odd/even", Constants::odd, Constants::even},
    {"triples", Constants::anyTriple, Constants::triple_6},
    {"pairs", Constants::pair_1, Constants::pair_6},
    {"combinations", Constants::domino_12, Constants::domino_56},
    {"totals", Constants::total_number_4, Constants::total_number_17},
    {"singles", Constants::single_1, Constants::single_6},
}};
