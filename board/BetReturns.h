// What each bet type returns over the 216 equally likely rolls of three dice, under a pay
// table: the stake back plus the win, on average, for a stake of 1. The house edge is one
// less this.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lang/Text.h"
#include "rules/BetType.h"

// Entry i for bet type i; multipliers are "to one", entry i for bet type i.
[[nodiscard]] std::vector<double> ExactReturns(std::span<const std::int64_t> multipliers);

// The bet types in the groups the board lays out, each a run of consecutive types.
struct BetGroup {
    std::string_view name;  // in English, marked for the catalogs
    int first;
    int last;
};
inline constexpr std::array<BetGroup, 7> kBetGroups{{
    {lang::Mark("big/small"), rules::big, rules::small},
    {lang::Mark("odd/even"), rules::odd, rules::even},
    {lang::Mark("triples"), rules::anyTriple, rules::triple_6},
    {lang::Mark("pairs"), rules::pair_1, rules::pair_6},
    {lang::Mark("combinations"), rules::domino_12, rules::domino_56},
    {lang::Mark("totals"), rules::total_number_4, rules::total_number_17},
    {lang::Mark("singles"), rules::single_1, rules::single_6},
}};
