/*
 * Checks a single betting spot: how it writes its stake as chips, takes taps, shows its win rate
 * and clears after a round. The chip text has one digit for each chip, from 1 for 1,000 up to 5
 * for 10,000,000, each kind worth ten of the one below. Taps go through the table, so they also
 * move the session's balance and total bet; the other calls are made on the spot itself.
 */
#include <gtest/gtest.h>

#include "support/TestTable.h"
#include "ui/Sprite.h"

namespace {

using testing_support::TestTable;

TEST(DiceSlotItem, WritesAmountsLargestChipsFirst) {
    struct Case {
        std::int64_t amount;
        const char* chips;
    };
    // 25,340,000 splits into two chips of 10,000,000, five of 1,000,000, three of 100,000 and four
    // of 10,000. What is left below 1,000 is not shown, so 1,500 reads "1" and 999 nothing, and a
    // negative amount gives an empty text. The smaller kinds never exceed nine chips, so the
    // largest alone needs the written count.
    const Case cases[] = {
        {25'340'000, "55444443332222"},
        {999, ""},
        {0, ""},
        {-1000, ""},
        {1'500, "1"},
        {10'000, "2"},
        {11'111'000, "54321"},
        {200'000'000, "55555555555555555555"},
        // Past twenty of the largest chips their count is written, so the text stays short.
        {210'000'000, "5(21)"},
        {2'700'000'000'000'000, "5(270000000)"},
        {2'700'000'000'011'000, "5(270000000)21"},
    };
    TestTable table;
    DiceSlotItem& spot = table.Spot(Constants::big);
    // The same spot takes the amounts in turn, so each call must replace the text and not add to
    // it.
    for (const Case& c : cases) {
        spot.UpdateChipFont(c.amount);
        EXPECT_EQ(table.ChipLabel(Constants::big), c.chips) << c.amount;
    }
}

TEST(DiceSlotItem, TenSmallChipsBecomeOneOfTheNextKind) {
    TestTable table;
    table.TapChip(1);
    // Ten chips of 1,000 are rewritten as one of 10,000. The stake and the balance move by the
    // same 10,000, so the exchange changes the picture and not the money.
    for (int i = 0; i < 10; ++i) table.TapSpot(Constants::pair_3);
    EXPECT_EQ(table.ChipLabel(Constants::pair_3), "2");
    EXPECT_EQ(table.Spot(Constants::pair_3)._totalBet, 10'000);
    EXPECT_EQ(table.session->TotalBet(), 10'000);
    EXPECT_EQ(table.session->TotalBalance(), 990'000);
}

TEST(DiceSlotItem, ATapDropsCharactersThatAreNoChips) {
    TestTable table;
    table.TapChip(1);
    table.Spot(Constants::odd).Rebet(10'000);
    // Spoils the label by hand while the stake stays 10,000. The tap adds 1,000 and must leave
    // "21", without the x and the question mark.
    table.Spot(Constants::odd)._chipFont->SetText("x2?");
    table.TapSpot(Constants::odd);
    EXPECT_EQ(table.ChipLabel(Constants::odd), "21");
    EXPECT_EQ(table.Spot(Constants::odd)._totalBet, 11'000);
}

TEST(DiceSlotItem, IgnoresTapsTheBalanceCannotCover) {
    // One short of the smallest chip, so the first tap fails on the balance. The second has ample
    // balance but BetType 0, and is ignored as well; neither gets as far as the click's log line.
    TestTable table(999);
    table.session->BetType = 1;
    table.TapSpot(Constants::small);
    table.session->BetType = 0;
    table.session->TakeServerBalance(1'000'000);
    table.TapSpot(Constants::small);
    EXPECT_EQ(table.ChipLabel(Constants::small), "");
    EXPECT_EQ(table.session->TotalBet(), 0);
    EXPECT_FALSE(table.t.log.Contains("click dice slot item"));
}

TEST(DiceSlotItem, WinRateIsAWholePercentThatKeepsItsValueWithoutWins) {
    struct Step {
        std::int32_t games;
        std::int32_t wins;
        const char* text;
    };
    // The steps build on each other. Fractions are cut, so 2/3 is 66; no wins, or no games to
    // divide by, leaves the 66 standing until 1 of 1 replaces it.
    const Step steps[] = {
        {3, 1, "[b]33%"}, {3, 2, "[b]66%"}, {3, 0, "[b]66%"}, {0, 4, "[b]66%"}, {1, 1, "[b]100%"}};
    TestTable table;
    DiceSlotItem& spot = table.Spot(Constants::even);
    for (const Step& step : steps) {
        spot.UpdateWinRate(step.games, step.wins);
        EXPECT_EQ(spot._winRate->text(), step.text) << step.games << "/" << step.wins;
    }
}

TEST(DiceSlotItem, ShowsItsRateOnARedMarkOfMatchingOpacity) {
    struct Case {
        std::int32_t rate;
        float opacity;
    };
    // The opacity is the rate as a fraction plus 0.2, held at 1: 30 gives 0.5, 80 just reaches 1.0
    // and 100 stays there. Even a rate of 0 leaves a faint mark.
    const Case cases[] = {{0, 0.2f}, {30, 0.5f}, {80, 1.0f}, {100, 1.0f}};
    TestTable table;
    DiceSlotItem& spot = table.Spot(Constants::single_4);
    for (const Case& c : cases) {
        spot._totalWinRate = c.rate;
        spot.ActiveWinRate(true);
        EXPECT_EQ(spot._winMark->color, (ui::Color{1, 0, 0, c.opacity})) << c.rate;
        EXPECT_TRUE(TestTable::Shown(spot._winMark));
        EXPECT_TRUE(TestTable::Shown(spot._winRate));
    }
    spot.ActiveWinRate(false);
    EXPECT_FALSE(TestTable::Shown(spot._winMark));
    EXPECT_FALSE(TestTable::Shown(spot._winRate));
}

TEST(DiceSlotItem, StartsWithAnEmptyStackAndAHiddenZeroRate) {
    TestTable table;
    DiceSlotItem& spot = table.Spot(Constants::domino_16);
    EXPECT_EQ(table.ChipLabel(Constants::domino_16), "");
    // The initial text lacks the "[b]" that UpdateWinRate puts in front of a rate.
    EXPECT_EQ(spot._winRate->text(), "0%");
    EXPECT_FALSE(TestTable::Shown(spot._winRate));
}

TEST(DiceSlotItem, WinnerAndLoserBothClearThreeSecondsAfterTheMarking) {
    TestTable table;
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapSpot(Constants::small);
    DiceSlotItem& winner = table.Spot(Constants::big);
    DiceSlotItem& loser = table.Spot(Constants::small);
    // A faint red, as the rate view leaves behind on the same mark. WinEvent has to set it back to
    // white, or the win would show in the rate's colour.
    winner._winMark->color = {1, 0, 0, 0.3f};

    winner.WinEvent(true);
    loser.WinEvent(false);
    EXPECT_TRUE(TestTable::Shown(winner._winMark));
    EXPECT_EQ(winner._winMark->color, ui::colors::White);
    EXPECT_FALSE(TestTable::Shown(loser._winMark));

    // The two steps stop just before and right at three seconds, so clearing too early fails as
    // well as clearing too late.
    table.t.Advance(2.9);
    EXPECT_EQ(table.ChipLabel(Constants::big), "2");
    EXPECT_EQ(table.ChipLabel(Constants::small), "2");
    table.t.Advance(0.1);
    EXPECT_EQ(table.ChipLabel(Constants::big), "");
    EXPECT_EQ(table.ChipLabel(Constants::small), "");
    EXPECT_FALSE(TestTable::Shown(winner._winMark));
    EXPECT_EQ(winner._totalBet, 0);
    // Clearing sets the stake to 0 but keeps its amount in _prvTotalBet.
    EXPECT_EQ(winner._prvTotalBet, 10'000);
}

}  // namespace
