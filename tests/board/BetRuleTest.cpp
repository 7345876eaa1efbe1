/*
 * Checks how a roll of three dice is turned into winning bet types. DiceSlotItemList::Result adds
 * to one counter per type, and Wins runs it on fresh counters and collects the types hit.
 * ExpectedWins works out the same set on its own from the faces and their sum, so the two can be
 * compared over all 216 rolls. The later tests call Result directly, since they look at what it
 * does to the roll and to counters that are reused, and the last one checks the index helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "board/DiceSlotItemList.h"
#include "support/OffTheDieRolls.h"
#include "table/Constants.h"

namespace {

using C = Constants;
using Roll = std::vector<std::int64_t>;

// The roll is taken by value because Result may reorder it in place; the caller's roll stays as it
// was.
std::set<int> Wins(Roll roll) {
    std::vector<std::int64_t> counters(C::Max, 0);
    DiceSlotItemList::Result(roll, counters);
    std::set<int> wins;
    for (int type = 0; type < C::Max; ++type) {
        // The set would hide a type counted twice for one roll, so the counter itself is checked
        // before it is reduced to membership.
        EXPECT_LE(counters[type], 1) << "type " << type << " counted twice";
        if (counters[type] > 0) wins.insert(type);
    }
    return wins;
}

// The winning rule read straight from the bet names, one predicate per type.
std::set<int> ExpectedWins(int d1, int d2, int d3) {
    const int faces[3] = {d1, d2, d3};
    auto shows = [&](int face) { return std::count(faces, faces + 3, face); };
    const int sum = d1 + d2 + d3;
    const bool triple = d1 == d2 && d2 == d3;
    std::set<int> wins;
    // The type argument is evaluated whether or not the bet wins, which the running domino index
    // below depends on.
    auto expect = [&](bool win, int type) {
        if (win) wins.insert(type);
    };
    // No outer bounds are needed: without a triple the sum runs from 4 (1 1 2) to 17 (6 6 5). A
    // triple loses all four of these bets, so 4 4 4 with sum 12 is neither big nor even.
    expect(!triple && sum >= 11, C::big);
    expect(!triple && sum <= 10, C::small);
    expect(!triple && sum % 2 == 1, C::odd);
    expect(!triple && sum % 2 == 0, C::even);
    expect(triple, C::anyTriple);
    int domino = C::domino_12;
    for (int face = 1; face <= 6; ++face) {
        expect(shows(face) == 3, C::triple_1 + face - 1);
        // Exactly two, so a triple does not win its pair, while the single below is won once
        // however many dice show the face.
        expect(shows(face) == 2, C::pair_1 + face - 1);
        expect(shows(face) >= 1, C::single_1 + face - 1);
        // The index advances for losing pairs too, in the order 12, 13, up to 16, then 23, and so
        // on to 56. Any change to the order of the domino constants breaks this walk.
        for (int other = face + 1; other <= 6; ++other) expect(shows(face) && shows(other), domino++);
    }
    EXPECT_EQ(domino, C::domino_56 + 1);
    // Sums 3 and 18 have no total bet, so 1 1 1 and 6 6 6 win none; other triples do win theirs,
    // as 2 2 2 wins total 6.
    for (int total = 4; total <= 17; ++total) expect(sum == total, C::total_number_4 + total - 4);
    return wins;
}

TEST(BetRule, EveryRollWinsExactlyWhatItsBetNamesSay) {
    for (int d1 = 1; d1 <= 6; ++d1) {
        for (int d2 = 1; d2 <= 6; ++d2) {
            for (int d3 = 1; d3 <= 6; ++d3) {
                SCOPED_TRACE(testing::Message() << d1 << d2 << d3);
                EXPECT_EQ(Wins({d1, d2, d3}), ExpectedWins(d1, d2, d3));
            }
        }
    }
}

TEST(BetRule, NamedRollsWinTheirListedTypes) {
    struct Case {
        Roll roll;
        std::set<int> wins;
    };
    // Written out by hand, so a mistake shared by Result and ExpectedWins would still show. 1 3 6
    // and 1 4 6 sit on either side of the line between small (10) and big (11).
    const Case cases[] = {
        {{1, 1, 1}, {C::anyTriple, C::triple_1, C::single_1}},
        {{6, 6, 6}, {C::anyTriple, C::triple_6, C::single_6}},
        {{2, 2, 2}, {C::total_number_6, C::anyTriple, C::triple_2, C::single_2}},
        {{1, 2, 1}, {C::total_number_4, C::small, C::even, C::pair_1, C::domino_12, C::single_1, C::single_2}},
        {{3, 3, 5}, {C::total_number_11, C::big, C::odd, C::pair_3, C::domino_35, C::single_3, C::single_5}},
        {{6, 2, 4},
         {C::total_number_12, C::big, C::even, C::domino_24, C::domino_26, C::domino_46, C::single_2,
          C::single_4, C::single_6}},
        {{1, 3, 6}, {C::total_number_10, C::small, C::even, C::domino_13, C::domino_16, C::domino_36,
                     C::single_1, C::single_3, C::single_6}},
        {{1, 4, 6}, {C::total_number_11, C::big, C::odd, C::domino_14, C::domino_16, C::domino_46,
                     C::single_1, C::single_4, C::single_6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roll[0] << c.roll[1] << c.roll[2]);
        EXPECT_EQ(Wins(c.roll), c.wins);
    }
}

TEST(BetRule, ThreeDifferentFacesAreLeftSortedAndOtherRollsUntouched) {
    Roll mixed{6, 2, 4};
    Roll pair{3, 5, 3};
    std::vector<std::int64_t> counters(C::Max, 0);
    DiceSlotItemList::Result(mixed, counters);
    DiceSlotItemList::Result(pair, counters);
    EXPECT_EQ(mixed, (Roll{2, 4, 6}));
    EXPECT_EQ(pair, (Roll{3, 5, 3}));
}

TEST(BetRule, CountsAddUpOverARecord) {
    // One set of counters serves all three rolls: 1 2 3 and 2 2 2 both sum to 6 and both show a 2,
    // hence the counts of 2 below.
    std::vector<std::int64_t> counters(C::Max, 0);
    for (Roll roll : {Roll{1, 2, 3}, Roll{4, 5, 6}, Roll{2, 2, 2}}) DiceSlotItemList::Result(roll, counters);
    EXPECT_EQ(counters[C::small], 1);
    EXPECT_EQ(counters[C::big], 1);
    EXPECT_EQ(counters[C::even], 1);  // the triple counts neither small nor even
    EXPECT_EQ(counters[C::single_2], 2);
    EXPECT_EQ(counters[C::total_number_6], 2);
}

TEST(BetRule, RollsOffTheDieOrTooShortCountNothingAndNothingIsWrittenOutOfRange) {
    std::vector<std::int64_t> counters(C::Max, 0);
    Roll tooFew{1, 2};
    DiceSlotItemList::Result(tooFew, counters);
    EXPECT_EQ(std::count(counters.begin(), counters.end(), 0), C::Max);

    Roll extra{6, 2, 4, 0};  // values past the third die stay where they are
    DiceSlotItemList::Result(extra, counters);
    EXPECT_EQ(extra, (Roll{2, 4, 6, 0}));

    // The four-value roll above did count its wins, so the counters must be cleared before
    // checking that bad rolls add nothing.
    std::fill(counters.begin(), counters.end(), 0);
    for (Roll outside : testing_support::kOffTheDieRolls) {
        const Roll sent = outside;
        DiceSlotItemList::Result(outside, counters);
        EXPECT_EQ(outside, sent);
    }
    EXPECT_EQ(std::count(counters.begin(), counters.end(), 0), C::Max);

    // Ten counters are fewer than the types this roll wins reach: its total of 11 has index 39.
    // Winning types that do fit, such as big, must still be counted.
    std::vector<std::int64_t> shortCounters(10, 0);
    Roll roll{3, 3, 5};
    DiceSlotItemList::Result(roll, shortCounters);  // no write past the end
    EXPECT_EQ(shortCounters[C::big], 1);
}

TEST(BetTypes, IndexOperationsFollowTheirRules) {
    EXPECT_EQ(DiceSlotItemList::GetBetType_TotalNumber(4), C::total_number_4);
    EXPECT_EQ(DiceSlotItemList::GetBetType_TotalNumber(17), C::total_number_17);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Triple(1), C::triple_1);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Pair(6), C::pair_6);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Single(3), C::single_3);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Domino(1, 2), C::domino_12);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Domino(2, 3), C::domino_23);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Domino(3, 4), C::domino_34);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Domino(4, 6), C::domino_46);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Domino(5, 6), C::domino_56);
    // Two equal faces or a face off the die give -1, so a caller must check before using the
    // result as an index.
    EXPECT_EQ(DiceSlotItemList::GetBetType_Domino(6, 6), -1);
    EXPECT_EQ(DiceSlotItemList::GetBetType_Domino(0, 2), -1);
    // 4 even-money types, any triple, 6 triples, 6 pairs, 6 singles, 15 dominoes and 14 totals
    // make 52.
    EXPECT_EQ(C::Max, 52);
    EXPECT_EQ(C::total_number_10, 38);
}

}  // namespace
