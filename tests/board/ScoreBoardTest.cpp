/*
 * Checks the history of rolls: a row for each recent roll with faces, total and kind, and the
 * percentages of big, small and triple above them. Records come in oldest first; UpdateData
 * reverses them in place, fills the rows from the latest on and works out the percentages. A row
 * can also be filled directly through SetData, which returns false for a roll it cannot show.
 */
#include <gtest/gtest.h>

#include "board/ScoreBoard.h"
#include "board/ScoreItem.h"
#include "support/OffTheDieRolls.h"
#include "support/TestTable.h"
#include "ui/Sprite.h"

namespace {

using testing_support::TestTable;

// Background of a face that occurs more than once in its roll; the other colour is for a face that
// stands alone.
constexpr ui::Color kRed{1, 0, 0, 0.5f};
constexpr ui::Color kWhite{1, 1, 1, 0.5f};

struct Percents {
    std::string big, small, triple;
    bool operator==(const Percents&) const = default;
};

Percents Read(const ScoreBoard& board) {
    return {board._bigWinRatePer->text(), board._smallWinRatePer->text(),
            board._tripleWinRatePer->text()};
}

// Joins the three labels with their markup, so 5, 5, 2 reads "[b]5[b]5[b]2".
std::string Faces(const ScoreItem& row) {
    return row._diceNumbers[0]->text() + row._diceNumbers[1]->text() + row._diceNumbers[2]->text();
}

TEST(ScoreBoard, StartsEmptyWithZeroPercentsAndHiddenRows) {
    TestTable table;
    const ScoreBoard& board = *table.system->_scoreBoard;
    EXPECT_EQ(Read(board), (Percents{"[b]0%", "[b]0%", "[b]0%"}));
    for (const auto& row : board._scoreItems) EXPECT_FALSE(TestTable::Shown(row));
}

TEST(ScoreBoard, ShowsTheLastTenRollsLatestFirst) {
    TestTable table;
    ScoreBoard& board = *table.system->_scoreBoard;
    ScoreBoard::GameRecord record;
    // Two rolls more than there are rows. The first face follows the roll's number, so the checks
    // can tell rolls apart: roll 12 starts with 1 and roll 3, the oldest still shown, with 4.
    for (int roll = 1; roll <= 12; ++roll) record.push_back({roll % 6 + 1, 1, 2});
    board.UpdateData(record);

    ASSERT_EQ(board._listResult.size(), 10u);
    EXPECT_EQ(board._listResult.front(), (std::vector<std::int64_t>{12 % 6 + 1, 1, 2}));
    EXPECT_EQ(board._listResult.back(), (std::vector<std::int64_t>{3 % 6 + 1, 1, 2}));
    EXPECT_EQ(record.front()[0], 12 % 6 + 1);  // the record passed in is left reversed
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(TestTable::Shown(board._scoreItems[i]));
        EXPECT_EQ(board._scoreItems[i]->_diceNumbers[0]->text(),
                  "[b]" + std::to_string(board._listResult[i][0]));
    }
}

TEST(ScoreBoard, ShortRecordFillsOnlyItsRows) {
    TestTable table;
    ScoreBoard& board = *table.system->_scoreBoard;
    // The last roll has two faces and no row can show it. It still takes up the top row, which
    // stays hidden, and the older rolls do not move up.
    ScoreBoard::GameRecord record{{1, 1, 2}, {6, 6, 6}, {5, 2}};
    board.UpdateData(record);
    EXPECT_FALSE(TestTable::Shown(board._scoreItems[0]));  // the short roll, latest
    EXPECT_TRUE(TestTable::Shown(board._scoreItems[1]));
    EXPECT_TRUE(TestTable::Shown(board._scoreItems[2]));
    EXPECT_FALSE(TestTable::Shown(board._scoreItems[3]));
}

TEST(ScoreItem, ShowsFacesTotalKindAndMatchingBackgrounds) {
    struct Case {
        std::vector<std::int64_t> roll;
        const char* faces;
        const char* total;
        const char* kind;
        std::array<ui::Color, 3> backgrounds;
    };
    // A sum of 11 or more is big and one of 10 or less small, but three equal faces are a triple
    // whatever their sum, as with 4, 4, 4 and its 12. Equal faces need not be neighbours: in 2, 6,
    // 2 the outer two turn red.
    const Case cases[] = {
        {{5, 5, 2}, "[b]5[b]5[b]2", "[b]12", "[b]Big", {kRed, kRed, kWhite}},
        {{1, 2, 3}, "[b]1[b]2[b]3", "[b]6", "[b]Sml", {kWhite, kWhite, kWhite}},
        {{4, 4, 4}, "[b]4[b]4[b]4", "[b]12", "[b]Tpl", {kRed, kRed, kRed}},
        {{2, 6, 2}, "[b]2[b]6[b]2", "[b]10", "[b]Sml", {kRed, kWhite, kRed}},
        {{3, 2, 6}, "[b]3[b]2[b]6", "[b]11", "[b]Big", {kWhite, kWhite, kWhite}},
    };
    TestTable table;
    ScoreItem& row = *table.system->_scoreBoard->_scoreItems[0];
    for (const Case& c : cases) {
        ASSERT_TRUE(row.SetData(c.roll));
        EXPECT_EQ(Faces(row), c.faces);
        EXPECT_EQ(row._totalNumber->text(), c.total);
        EXPECT_EQ(row._winType->text(), c.kind);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(row._diceNumberBG[i]->color, c.backgrounds[i]) << c.faces;
    }
    // A refused roll leaves the row as it was, so the total is still the 11 of the last case.
    EXPECT_FALSE(row.SetData(std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(row._totalNumber->text(), "[b]11");
}

TEST(ScoreBoard, RollsOffTheDieAreNeitherShownNorCounted) {
    for (const std::vector<std::int64_t>& offTheDie : testing_support::kOffTheDieRolls) {
        SCOPED_TRACE(testing::Message()
                     << offTheDie[0] << " " << offTheDie[1] << " " << offTheDie[2]);
        TestTable table;
        ScoreBoard& board = *table.system->_scoreBoard;
        ScoreItem& latest = *board._scoreItems[0];
        // Sums of 10 and 11, so one small and one big, with the unusable roll as the latest. It
        // still counts among the three rolls, which is why the shares are 33% and not 50%.
        ScoreBoard::GameRecord record{{4, 5, 1}, {5, 5, 1}, offTheDie};
        board.UpdateData(record);

        // Like a roll of fewer than three faces: its row stays hidden and it counts as no kind.
        EXPECT_FALSE(TestTable::Shown(board._scoreItems[0]));
        EXPECT_EQ(Faces(*board._scoreItems[1]), "[b]5[b]5[b]1");
        EXPECT_EQ(Read(board), (Percents{"[b]33%", "[b]33%", "[b]0%"}));
        // Fills the row first, so there is something to spoil. The refusal must leave the faces,
        // the total and the kind alone, not just some of them.
        ASSERT_TRUE(latest.SetData(std::vector<std::int64_t>{2, 2, 2}));
        EXPECT_FALSE(latest.SetData(offTheDie));
        EXPECT_EQ(Faces(latest), "[b]2[b]2[b]2");
        EXPECT_EQ(latest._totalNumber->text(), "[b]6");
        EXPECT_EQ(latest._winType->text(), "[b]Tpl");
    }
}

TEST(ScoreBoard, PercentagesGiveTheRoundingRestToTheLeadingSide) {
    struct Case {
        int bigs, smalls, triples;
        Percents expected;
    };
    // Shares are cut to whole percents, and what is lacking to 100 goes to the larger of big and
    // small: 4, 2, 1 of seven gives 57, 28 and 14, so big gets 1 more. With as many bigs as smalls
    // nobody gets the rest, and the three 33s add up to 99. An empty record gives zeros, with no
    // division by its size.
    const Case cases[] = {
        {2, 1, 0, {"[b]67%", "[b]33%", "[b]0%"}},  {1, 2, 0, {"[b]33%", "[b]67%", "[b]0%"}},
        {1, 1, 1, {"[b]33%", "[b]33%", "[b]33%"}}, {5, 4, 1, {"[b]50%", "[b]40%", "[b]10%"}},
        {0, 0, 0, {"[b]0%", "[b]0%", "[b]0%"}},    {0, 0, 3, {"[b]0%", "[b]0%", "[b]100%"}},
        {4, 2, 1, {"[b]58%", "[b]28%", "[b]14%"}},
    };
    for (const Case& c : cases) {
        TestTable table;
        ScoreBoard::GameRecord record;
        for (int i = 0; i < c.bigs; ++i) record.push_back({5, 5, 1});    // 11: big
        for (int i = 0; i < c.smalls; ++i) record.push_back({4, 5, 1});  // 10: small
        for (int i = 0; i < c.triples; ++i) record.push_back({3, 3, 3});
        table.system->_scoreBoard->UpdateData(record);
        EXPECT_EQ(Read(*table.system->_scoreBoard), c.expected) << c.bigs << c.smalls << c.triples;
    }
}

}  // namespace
