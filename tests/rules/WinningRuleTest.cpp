/*
 * Checks which bet types a roll wins and how many times each counts. Wins drops the zero counts
 * from WinningCounts, so the tables name winners alone. The later tests cover every order of the
 * dice and faces no die has.
 */
#include "rules/WinningRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace rules;

// Because the maps are compared whole, a type that wins unexpectedly fails a case just as a
// missing one does.
std::map<int, int> Wins(const Roll& roll) {
    const auto counts = WinningCounts(roll);
    std::map<int, int> wins;
    for (std::size_t type = 0; type < counts.size(); ++type) {
        if (counts[type] != 0) wins[static_cast<int>(type)] = counts[type];
    }
    return wins;
}

TEST(WinningRule, RollsWinTheirTypesAndSinglesPayPerDie) {
    struct Case {
        Roll roll;
        std::map<int, int> wins;
    };
    // A triple wins neither small nor big, odd, even or its pair: (2, 2, 2) wins the total 6 but
    // not small or even. A single counts once for each die showing it.
    const Case cases[] = {
        {{1, 1, 1}, {{anyTriple, 1}, {triple_1, 1}, {single_1, 3}}},  // no total sums to 3
        {{6, 6, 6}, {{anyTriple, 1}, {triple_6, 1}, {single_6, 3}}},
        {{2, 2, 2}, {{total_number_6, 1}, {anyTriple, 1}, {triple_2, 1}, {single_2, 3}}},
        {{5, 5, 5}, {{total_number_15, 1}, {anyTriple, 1}, {triple_5, 1}, {single_5, 3}}},
        {{1, 2, 1},
         {{total_number_4, 1},
          {small, 1},
          {even, 1},
          {pair_1, 1},
          {domino_12, 1},
          {single_1, 2},
          {single_2, 1}}},
        {{3, 3, 5},
         {{total_number_11, 1},
          {big, 1},
          {odd, 1},
          {pair_3, 1},
          {domino_35, 1},
          {single_3, 2},
          {single_5, 1}}},
        {{6, 2, 4},
         {{total_number_12, 1},
          {big, 1},
          {even, 1},
          {domino_24, 1},
          {domino_26, 1},
          {domino_46, 1},
          {single_2, 1},
          {single_4, 1},
          {single_6, 1}}},
        {{4, 5, 1},
         {{total_number_10, 1},
          {small, 1},
          {even, 1},
          {domino_14, 1},
          {domino_15, 1},
          {domino_45, 1},
          {single_1, 1},
          {single_4, 1},
          {single_5, 1}}},
        {{6, 6, 5},
         {{total_number_17, 1},
          {big, 1},
          {odd, 1},
          {pair_6, 1},
          {domino_56, 1},
          {single_5, 1},
          {single_6, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roll[0] << c.roll[1] << c.roll[2]);
        EXPECT_EQ(Wins(c.roll), c.wins);
    }
}

TEST(WinningRule, TheOrderOfTheDiceDoesNotMatter) {
    for (int a = 1; a <= 6; ++a) {
        for (int b = 1; b <= 6; ++b) {
            for (int c = 1; c <= 6; ++c) {
                Roll roll{a, b, c};
                const auto counts = WinningCounts(roll);
                // next_permutation reaches every order only when it starts from the sorted one.
                // The counts were taken before sorting, so they belong to the order a, b, c.
                std::sort(roll.begin(), roll.end());
                do {
                    EXPECT_EQ(WinningCounts(roll), counts) << a << b << c;
                } while (std::next_permutation(roll.begin(), roll.end()));
            }
        }
    }
}

TEST(WinningRule, AFaceOffTheDieShowsNothing) {
    // The 7 still adds to the sum, 7 + 3 + 3 = 13, but wins no single or domino. Three zeros are
    // alike and yet no triple; their sum of 0 is small and even.
    EXPECT_EQ(
        Wins({7, 3, 3}),
        (std::map<int, int>{{total_number_13, 1}, {big, 1}, {odd, 1}, {pair_3, 1}, {single_3, 2}}));
    EXPECT_EQ(Wins({0, 0, 0}), (std::map<int, int>{{small, 1}, {even, 1}}));
}

}  // namespace
