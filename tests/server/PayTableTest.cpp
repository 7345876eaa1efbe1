/*
 * Checks the pay rules from the roll to the money. Winning types are compared with the client's
 * own rule and with known counts over all 216 ordered rolls, then the odds are checked, then whole
 * settlements. WinningCounts tells how many times a type wins on a roll, the pay table holds its
 * multiplier, and Settle combines both with the stakes. The last test covers the limit beyond
 * which a return no longer fits in 64 bits.
 */
#include "server/PayTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "board/DiceSlotItemList.h"

namespace {

using rules::DominoOf;
using rules::PairOf;
using rules::SingleOf;
using rules::TotalOf;
using rules::TripleOf;

TEST(PayTable, WinsTheSameTypesAsTheClientRuleOnAll216Rolls) {
    for (int a = 1; a <= 6; ++a) {
        for (int b = 1; b <= 6; ++b) {
            for (int c = 1; c <= 6; ++c) {
                std::vector<std::int64_t> dice{a, b, c};
                // Made anew for each roll, so that no winner marked for the last one is carried
                // over.
                std::vector<std::int64_t> client(server::kBetTypeCount, 0);
                DiceSlotItemList::Result(dice, client);
                const auto counts = rules::WinningCounts({a, b, c});
                for (std::size_t type = 0; type < server::kBetTypeCount; ++type) {
                    // The two sides mark a win differently: the client with 1, the server with a
                    // count that can be higher, as for a single shown on two dice. Only winning or
                    // not is compared.
                    EXPECT_EQ(counts[type] > 0, client[type] == 1) << a << b << c << " type " << type;
                }
            }
        }
    }
}

TEST(PayTable, CountsEachWayToWinAsThePublishedTables) {
    std::vector<int> ways(server::kBetTypeCount, 0);
    for (int a = 1; a <= 6; ++a)
        for (int b = 1; b <= 6; ++b)
            for (int c = 1; c <= 6; ++c) {
                const auto counts = rules::WinningCounts({a, b, c});
                // Adds 1 for a roll that wins, however many times it does.
                for (std::size_t type = 0; type < server::kBetTypeCount; ++type) ways[type] += counts[type] > 0;
            }
    // Ways to roll each total from 4 to 17, found at total - 4: a total of 10 is at index 6, 27
    // ways.
    const int totals[] = {3, 6, 10, 15, 21, 25, 27, 27, 25, 21, 15, 10, 6, 3};
    for (int type : {rules::big, rules::small, rules::odd, rules::even}) {
        // Triples lose these four bets, and the other 210 rolls split evenly.
        EXPECT_EQ(ways[type], 105);
    }
    EXPECT_EQ(ways[rules::anyTriple], 6);
    EXPECT_EQ(ways[TripleOf(4)], 1);
    // Three places for the odd die times five other values; the triple is not counted.
    EXPECT_EQ(ways[PairOf(2)], 15);
    // Four other values for the third die in 6 orders each give 24, and 3-3-6 and 3-6-6 add 3
    // each.
    EXPECT_EQ(ways[DominoOf(3, 6)], 30);
    // 216 rolls less the 5 x 5 x 5 without a five.
    EXPECT_EQ(ways[SingleOf(5)], 91);
    for (int total = 4; total <= 17; ++total) EXPECT_EQ(ways[TotalOf(total)], totals[total - 4]) << total;
}

TEST(PayTable, PaysMacauOdds) {
    const auto& m = server::MacauPayTable();
    struct Case {
        int type;
        // The win per unit staked, without the stake itself.
        std::int64_t multiplier;
    } cases[] = {{rules::big, 1},  {rules::anyTriple, 24}, {TripleOf(1), 150}, {PairOf(6), 8},
                 {DominoOf(1, 2), 5}, {DominoOf(5, 6), 5},     {TotalOf(4), 50},   {TotalOf(17), 50},
                 {TotalOf(5), 18},        {TotalOf(6), 14},              {TotalOf(7), 12},   {TotalOf(8), 8},
                 {TotalOf(10), 6},        {TotalOf(13), 8},              {SingleOf(3), 1}};
    for (const Case& c : cases) EXPECT_EQ(m[static_cast<std::size_t>(c.type)], c.multiplier) << c.type;
}

TEST(PayTable, SettlesStakePlusStakeTimesMultiplierPerMatch) {
    struct Case {
        server::Roll roll;
        int type;
        std::int64_t stake;
        // Includes the returned stake: 100 on a total of 4 at 50 gives 100 + 5,000 = 5,100. A
        // losing bet gives 0.
        std::int64_t winnings;
    } cases[] = {
        {{1, 1, 1}, SingleOf(1), 1000, 4000},           // three matching dice pay three times
        {{1, 1, 5}, SingleOf(1), 1000, 3000},           // two
        {{1, 3, 5}, SingleOf(1), 1000, 2000},           // one
        {{1, 1, 1}, rules::small, 1000, 0},      // the house takes small on a triple
        {{1, 1, 1}, PairOf(1), 1000, 0},                // a pair needs exactly two dice
        {{2, 2, 2}, rules::anyTriple, 10, 250},  // 10 + 10 x 24
        {{2, 2, 2}, TripleOf(2), 10, 1510},
        {{1, 2, 1}, TotalOf(4), 100, 5100},
        {{6, 2, 4}, DominoOf(2, 6), 100, 600},
        {{6, 2, 4}, rules::odd, 100, 0},
    };
    for (const Case& c : cases) {
        server::BetList bets{};
        bets[static_cast<std::size_t>(c.type)] = c.stake;
        const auto settlement = server::Settle(bets, c.roll, server::MacauPayTable());
        EXPECT_EQ(settlement.winnings[static_cast<std::size_t>(c.type)], c.winnings) << c.type;
        // Only one type is staked, so the total must equal its winnings and nothing may come from
        // another type.
        EXPECT_EQ(settlement.totalWinnings, c.winnings) << c.type;
    }
}

TEST(PayTable, RefusesToBoundAReturnPastSixtyFourBits) {
    server::BetList bets{};
    // A triple returns the stake and 150 times as much, 151 in all. This is the largest stake
    // whose return still fits; one more overflows, and the bound comes back empty.
    bets[TripleOf(1)] = std::numeric_limits<std::int64_t>::max() / 151;
    EXPECT_TRUE(server::LargestPossibleReturn(bets, server::MacauPayTable()).has_value());
    bets[TripleOf(1)] += 1;
    EXPECT_FALSE(server::LargestPossibleReturn(bets, server::MacauPayTable()).has_value());
}

}  // namespace
