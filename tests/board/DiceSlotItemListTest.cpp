/*
 * Checks the board's list of betting spots mostly through what the table shows: chip text, win
 * marks, percentages and odds. The tests start from a TestTable, call the list held by
 * table.system and read the outcome off the spots, which are indexed by bet type; one test instead
 * builds three spots by hand on a bare engine. GetWinRate counts the wins in a record by bet type,
 * and UpdateGameRecored shows a record's wins as percentages. Stakes and rates stay on the spots
 * between calls, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "board/GameTypeName.h"
#include "support/OffTheDieRolls.h"
#include "support/TestTable.h"
#include "ui/Sprite.h"

namespace {

using testing_support::TestEngine;
using testing_support::TestTable;

// The position in the list has to equal the enum value, because other tests and the list's own
// vectors use the bet type as an index. Each spot also contributes four entries to _listGoTitle.
TEST(DiceSlotItemList, HoldsTheFiftyTwoSpotsInBetTypeOrder) {
    TestTable table;
    const auto& spots = table.system->_ListDiceSlotItem->_listDiceSlotItem;
    ASSERT_EQ(spots.size(), static_cast<std::size_t>(Constants::Max));
    for (std::size_t i = 0; i < spots.size(); ++i) {
        EXPECT_EQ(spots[i]->_gameType, static_cast<Constants::eGameType>(i));
        EXPECT_EQ(spots[i]->gameObject().name(),
                  "Spot_" + std::string(GameTypeName(static_cast<int>(i))));
    }
    EXPECT_EQ(table.system->_ListDiceSlotItem->_listGoTitle.size(), 4u * Constants::Max);
}

TEST(DiceSlotItemList, SortsSpotsByTypeAndReportsTwoOfTheSameType) {
    TestEngine t;
    engine::GameObject& object = t.engine.CreateObject("Board");
    // Gives the spot one active child and one inactive one. Three spots later yield three titles,
    // so the inactive Detail is not collected.
    auto addSpot = [&](const char* name, Constants::eGameType type) {
        engine::GameObject& spot = t.engine.CreateObject(name, &object);
        spot.AddComponent<DiceSlotItem>()._gameType = type;
        t.engine.CreateObject("Title", &spot);
        t.engine.CreateObject("Detail", &spot).SetActive(false);
    };
    addSpot("A", Constants::small);
    addSpot("B", Constants::big);
    addSpot("C", Constants::small);
    // No frame runs between adding the list and the checks, so it gathers, sorts and logs its
    // spots while being added. The spots and their children must therefore exist before this line.
    auto& board = object.AddComponent<DiceSlotItemList>();

    ASSERT_EQ(board._listDiceSlotItem.size(), 3u);
    // B was added second but comes first, as big sorts before small. The two small spots are both
    // kept, and the log names them as A and C.
    EXPECT_EQ(board._listDiceSlotItem[0]->gameObject().name(), "B");
    EXPECT_EQ(board._listGoTitle.size(), 3u);
    EXPECT_TRUE(t.log.Contains("small : small = FalseFalse  ///   A , C"));
}

TEST(DiceSlotItemList, WinRatesCoverEveryRollOfTheRecord) {
    TestTable table;
    DiceSlotItemList& board = *table.system->_ListDiceSlotItem;
    // A rate set by hand, which makes it visible below whether a record overwrites the old rate or
    // leaves it.
    table.Spot(Constants::big)._totalWinRate = 40;

    DiceSlotItemList::GameRecord empty;
    board.UpdateGameRecored(empty);
    EXPECT_EQ(table.Spot(Constants::big)._winRate->text(), "[b]40%");

    // One roll of three twos wins four bet types, each 1 of 1, hence 100%. Big has no win here,
    // and a type without wins keeps its former rate, so it still reads 40% while small stays at
    // its initial 0%.
    DiceSlotItemList::GameRecord triple{{2, 2, 2}};
    board.UpdateGameRecored(triple);
    for (int type : {Constants::anyTriple, Constants::triple_2, Constants::single_2,
                     Constants::total_number_6}) {
        EXPECT_EQ(table.Spot(type)._winRate->text(), "[b]100%") << GameTypeName(type);
    }
    EXPECT_EQ(table.Spot(Constants::big)._winRate->text(), "[b]40%");
    EXPECT_EQ(table.Spot(Constants::small)._winRate->text(), "[b]0%");

    // The sums are 12, 4 and 11, so big wins twice and small once. A 2 appears in the first two
    // rolls, which gives single_2 two wins; the shares are 2/3 and 1/3, cut to 66% and 33%.
    DiceSlotItemList::GameRecord three{{6, 2, 4}, {1, 2, 1}, {3, 3, 5}};
    std::vector<std::int64_t> wins = board.GetWinRate(three);
    EXPECT_EQ(wins[Constants::big], 2);
    EXPECT_EQ(wins[Constants::small], 1);
    EXPECT_EQ(wins[Constants::single_2], 2);
    // GetWinRate sorts the faces of a roll inside the caller's record: 6, 2, 4 comes back as 2, 4,
    // 6. A caller that needs the thrown order has to copy it first.
    EXPECT_EQ(three[0], (std::vector<std::int64_t>{2, 4, 6}));
    board.UpdateGameRecored(three);
    EXPECT_EQ(table.Spot(Constants::big)._winRate->text(), "[b]66%");
    EXPECT_EQ(table.Spot(Constants::small)._winRate->text(), "[b]33%");
}

TEST(DiceSlotItemList, RollsOffTheDieCountAsRollsThatWonNothing) {
    for (const std::vector<std::int64_t>& offTheDie : testing_support::kOffTheDieRolls) {
        SCOPED_TRACE(testing::Message()
                     << offTheDie[0] << " " << offTheDie[1] << " " << offTheDie[2]);
        // A fresh table for each roll, since rates outlive a record and those of the previous pass
        // would otherwise still be on the spots.
        TestTable table;
        DiceSlotItemList& board = *table.system->_ListDiceSlotItem;
        DiceSlotItemList::GameRecord record{{2, 2, 2}, offTheDie};
        std::vector<std::int64_t> wins = board.GetWinRate(record);
        // Just the four types won by 2, 2, 2 have a count of 1, so the roll off the die adds
        // nothing. It also shows that single_2 counts once for the roll, not once for each die.
        EXPECT_EQ(std::count(wins.begin(), wins.end(), 1), 4);
        EXPECT_EQ(std::count(wins.begin(), wins.end(), 0), Constants::Max - 4);
        // Unlike a valid roll, this one comes back with its faces in the order given.
        EXPECT_EQ(record[1], offTheDie);

        board.UpdateGameRecored(record);
        // The invalid roll still counts as a game: one win in two rolls is 50%, not 100%.
        EXPECT_EQ(table.Spot(Constants::anyTriple)._winRate->text(), "[b]50%");
        EXPECT_EQ(table.Spot(Constants::big)._winRate->text(), "[b]0%");
    }
}

TEST(DiceSlotItemList, MarksExactlyTheWinnersAndClearsEverySpotLater) {
    // SetWinEvent accepts this type although it is local to the test, so it depends on the two
    // member names and not on a particular result class.
    struct ResultItem {
        std::int64_t bet_type;
        std::int64_t winnings;
    };
    TestTable table;
    table.TapChip(1);
    table.TapSpot(Constants::big);
    table.TapSpot(Constants::domino_45);
    // Bet type 99 lies past the last spot and has to be skipped. The second entry for big, with no
    // winnings, must not take away the mark the first one gave. Single_3 is marked without a
    // stake, while domino_45 has a stake and stays unmarked.
    const std::vector<ResultItem> result{
        {Constants::big, 2000}, {Constants::single_3, 2000}, {99, 1}, {Constants::big, 0}};
    table.system->_ListDiceSlotItem->SetWinEvent(result);

    for (int type = 0; type < Constants::Max; ++type) {
        bool winner = type == Constants::big || type == Constants::single_3;
        EXPECT_EQ(TestTable::Shown(table.Spot(type)._winMark), winner) << GameTypeName(type);
    }
    // Three seconds after the marking the winning spots lose their marks, and the chips go from
    // winner and loser alike.
    table.t.Advance(3.0);
    for (int type = 0; type < Constants::Max; ++type) {
        EXPECT_FALSE(TestTable::Shown(table.Spot(type)._winMark));
        EXPECT_EQ(table.ChipLabel(type), "");
    }
}

TEST(DiceSlotItemList, ClearingPutsTheRoundsChipsBackOnTheBalance) {
    TestTable table(50'000);
    table.TapChip(2);
    // Chip 2 is worth 10,000, so three taps take 30,000 off the 50,000. Odd is tapped twice to
    // have a stack of more than one chip to give back.
    for (int type : {Constants::odd, Constants::odd, Constants::pair_1}) table.TapSpot(type);
    ASSERT_EQ(table.session->TotalBalance(), 20'000);
    table.system->ClearBet();
    EXPECT_EQ(table.session->TotalBalance(), 50'000);
    EXPECT_EQ(table.session->TotalBet(), 0);
    EXPECT_EQ(table.system->_totalBalance->text(), "$ 50,000");
    EXPECT_EQ(table.ChipLabel(Constants::odd), "");
}

TEST(DiceSlotItemList, WinRateViewHidesOnlyTheCaptionsThatWereShown) {
    TestTable table;
    DiceSlotItemList& board = *table.system->_ListDiceSlotItem;
    engine::GameObject& title = *table.Spot(Constants::big).gameObject().Find("Title");
    engine::GameObject& odds = *table.Spot(Constants::big).gameObject().Find("BetScale");

    // The title and the odds make way for the rate, and switching the view off has to bring both
    // back.
    board.ActiveWinRate(true);
    EXPECT_FALSE(title.activeSelf());
    EXPECT_FALSE(odds.activeSelf());
    EXPECT_TRUE(TestTable::Shown(table.Spot(Constants::big)._winRate));
    board.ActiveWinRate(false);
    EXPECT_TRUE(title.activeSelf());
    EXPECT_TRUE(odds.activeSelf());
    EXPECT_FALSE(TestTable::Shown(table.Spot(Constants::big)._winRate));
}

TEST(DiceSlotItemList, GenealogyGivesEachSpotItsMultipleAndOddsText) {
    TestTable table;
    // Three entries more than there are spots: the surplus at the end has to be ignored, not
    // written past the list.
    std::vector<std::int64_t> genealogy(Constants::Max + 3, 1);
    genealogy[Constants::anyTriple] = 24;
    genealogy[Constants::total_number_4] = 50;
    table.system->_ListDiceSlotItem->UpdateGenealogy(genealogy);

    EXPECT_EQ(table.Spot(Constants::anyTriple)._multiple, 24);
    EXPECT_EQ(table.Spot(Constants::total_number_4)._multiple, 50);
    EXPECT_EQ(table.Spot(Constants::big)._multiple, 1);
    // The odds are read from the label on the spot's BetScale child, which shows the multiple as
    // "50:1".
    auto odds = [&](int type) {
        return table.Spot(type).gameObject().Find("BetScale")->GetComponent<ui::Label>()->text();
    };
    EXPECT_EQ(odds(Constants::total_number_4), "50:1");
    EXPECT_EQ(odds(Constants::single_6), "1:1");
}

TEST(DiceSlotItemList, MultiplesBeyondTheSpotsRangeAreHeldAtItsEnds) {
    struct Case {
        std::int64_t sent;
        std::int32_t multiple;
    };
    // The values next to the 32-bit limits tell clamping from plain truncation: 2^32 + 2 cut to 32
    // bits would give 2, and -2^32 + 5 would give 5, both believable multiples. The lower end is
    // 0, not the smallest integer, so -1 becomes 0.
    const Case cases[] = {
        {testing_support::kInt64Max, 2'147'483'647},
        {(std::int64_t{1} << 32) + 2, 2'147'483'647},
        {2'147'483'648, 2'147'483'647},
        {2'147'483'647, 2'147'483'647},
        {180, 180},
        {0, 0},
        {-1, 0},
        {-(std::int64_t{1} << 32) + 5, 0},
        {testing_support::kInt64Min, 0},
    };
    TestTable table;
    std::vector<std::int64_t> genealogy;
    for (const Case& c : cases) genealogy.push_back(c.sent);
    table.system->_ListDiceSlotItem->UpdateGenealogy(genealogy);
    // The position of a case is also the bet type it was sent for. Nine entries for 52 spots show
    // that a short list is accepted too.
    for (std::size_t type = 0; type < std::size(cases); ++type) {
        const DiceSlotItem& spot = table.Spot(static_cast<int>(type));
        EXPECT_EQ(spot._multiple, cases[type].multiple) << cases[type].sent;
        EXPECT_EQ(spot.gameObject().Find("BetScale")->GetComponent<ui::Label>()->text(),
                  std::to_string(cases[type].multiple) + ":1");
    }
}

TEST(DiceSlotItemList, RebetShowsEachAmountOnItsSpot) {
    TestTable table;
    std::vector<std::int64_t> bets(Constants::Max, 0);
    bets[7] = 3000;
    // 10,020,000 is one chip of 10,000,000 and two of 10,000, hence "522"; the 3,000 on spot 7 is
    // three chips of 1,000.
    bets[51] = 10'000'000 + 20'000;
    table.system->_ListDiceSlotItem->Rebet(bets);
    EXPECT_EQ(table.ChipLabel(7), "111");
    EXPECT_EQ(table.ChipLabel(51), "522");
    EXPECT_EQ(table.ChipLabel(0), "");
    // Rebet on the list draws the chips but books nothing: the session's total stays 0.
    EXPECT_EQ(table.session->TotalBet(), 0);
}

}  // namespace
