/*
 * Plays rounds on a test table whose server answers are scripted, then checks what the statistics
 * panel makes of them. Taps stake chips, an answer fixes the dice and winnings, the panel's record
 * gains a round, and the opened panel turns that record into label texts and a chart string. Two
 * of the tests first open the record on a file in a temporary folder, so that a second record can
 * read the same file back. The chart's scaling is checked alone, with no table.
 */
#include <gtest/gtest.h>

#include "app/StatsPanel.h"
#include "board/BetReturns.h"
#include "services/Popup.h"
#include "server/PayTable.h"
#include "support/ServedTable.h"
#include "support/TempDir.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

namespace {

using testing_support::ServedTable;
using testing_support::TestTable;

// The key only takes effect once a frame runs, so one is run here and the caller can check the
// panel straight away.
void Press(TestTable& table, engine::KeyCode key) {
    table.t.engine.input().PressKey(key);
    table.t.Frames(1);
}

struct Figures {
    std::string rounds, staked, won, net, biggest, chart;
};

// Copies the texts as displayed, so the checks cover the formatting too: the dollar sign, the
// commas and the spaces.
Figures Read(StatsPanel& panel) {
    return {panel._rounds->text(), panel._staked->text(), panel._won->text(), panel._net->text(),
            panel._biggest->text(), panel._chart->art};
}

// Two rounds played at the table: S shows their figures, the balance from before the first
// round, and each group's return beside its pay table's; the back key closes the panel.
TEST(StatsPanel, ShowsTheRoundsPlayedAndTheBackKeyClosesIt) {
    testing_support::TempDir dir;
    ServedTable served(1'000'000);
    TestTable& table = served.table;
    const server::Multipliers& pays = server::MacauPayTable();
    table.system->_ListDiceSlotItem->UpdateGenealogy({pays.begin(), pays.end()});
    auto& panel = *table.Object("Stats").GetComponent<StatsPanel>();
    // Open gives a false value on success. It comes before the first round, so both rounds reach
    // the file that is read back at the end.
    ASSERT_FALSE(panel.record.Open(dir.path() / "session"));

    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapChip(1);
    table.TapSpot(Constants::single_4);
    // Chip 2 is 10,000 and chip 1 is 1,000, so 11,000 is staked. With 20,000 back, the balance
    // goes from 1,000,000 to 1,009,000.
    ASSERT_TRUE(served.Round(20'000, R"({"bet_type":0,"winnings":20000},{"bet_type":3,"winnings":0})"));
    table.TapRebet();
    // The rebet stakes the same 11,000 and only the single pays, 2,000 back, so the balance falls
    // by 9,000 to where it began.
    ASSERT_TRUE(served.Round(2'000, R"({"bet_type":49,"winnings":2000})"));
    ASSERT_EQ(table.session->TotalBalance(), 1'000'000);

    Press(table, engine::KeyCode::S);
    ASSERT_TRUE(panel.gameObject().activeInHierarchy());
    const Figures shown = Read(panel);
    EXPECT_EQ(shown.rounds, "2");
    EXPECT_EQ(shown.staked, "$ 22,000");
    EXPECT_EQ(shown.won, "$ 22,000");
    EXPECT_EQ(shown.net, "$ 0");
    EXPECT_EQ(shown.biggest, "$ 9,000");  // 20,000 back on 11,000 staked
    EXPECT_EQ(shown.chart, "chart:0,1000,0");  // 1,000,000, 1,009,000, 1,000,000

    struct Row {
        std::size_t group;
        const char* staked;
        const char* observed;
        const char* exact;
    };
    // Observed is winnings over stakes: 20,000 back on two bets of 10,000 is 100.0%. Exact comes
    // from the pay table: big wins 105 of the 216 rolls and returns twice its stake, so 210 / 216
    // = 97.2%.
    const Row rows[] = {
        {0, "$ 20,000", "100.0%", "97.2%"},  // big/small
        {1, "$ 0", "-", "97.2%"},            // odd/even: nothing staked, its bets alike
        {6, "$ 2,000", "100.0%", "92.1%"},   // singles
    };
    for (const Row& row : rows) {
        // One index picks both the group's name and its labels, so kBetGroups and _groups have to
        // keep the same order.
        SCOPED_TRACE(kBetGroups[row.group].name);
        EXPECT_EQ(panel._groups[row.group].staked->text(), row.staked);
        EXPECT_EQ(panel._groups[row.group].observed->text(), row.observed);
        EXPECT_EQ(panel._groups[row.group].exact->text(), row.exact);
    }

    Press(table, engine::KeyCode::Escape);
    EXPECT_FALSE(panel.gameObject().activeInHierarchy());
    EXPECT_FALSE(TestTable::Shown(table.system->_popup));  // the back key closed the panel only

    // The next start reads the same rounds from the data folder.
    SessionRecord later;
    ASSERT_FALSE(later.Open(dir.path() / "session"));
    ASSERT_EQ(later.rounds().size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        // Comparing the written lines covers every field that Line writes, without naming them
        // here.
        EXPECT_EQ(SessionRecord::Line(later.rounds()[i]), SessionRecord::Line(panel.record.rounds()[i]));
    }
    EXPECT_EQ(later.rounds()[0].stakes, (std::map<std::int32_t, std::int64_t>{{0, 10'000}, {49, 1'000}}));
}

// A round is kept once its answer is in: a game closed while its dice still roll keeps it.
TEST(StatsPanel, KeepsARoundWhileItsDiceStillRoll) {
    testing_support::TempDir dir;
    ServedTable served(1'000'000);
    TestTable& table = served.table;
    auto& panel = *table.Object("Stats").GetComponent<StatsPanel>();
    ASSERT_FALSE(panel.record.Open(dir.path() / "session"));
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.Tap(served.Button("BtnRoll"));
    // back() on an empty list is undefined, so the test stops here if the tap on the roll button
    // sent no request.
    ASSERT_FALSE(served.sender.sent.empty());
    testing_support::FakeHttpSender::Answer(
        *served.sender.sent.back(),
        R"({"cmd":"game","data":{"user_money":990000,"total_winnings":0,"dice":[1,2,4],"game_result":[],"game_record":[[1,2,4]]}})");
    table.t.Advance(0.1);
    // Without this check the test could pass on a round saved only after the dice had settled.
    ASSERT_EQ(table.system->round().phase(), table::RoundPhase::Rolling);
    SessionRecord reopened;
    ASSERT_FALSE(reopened.Open(dir.path() / "session"));
    ASSERT_EQ(reopened.rounds().size(), 1U);
    EXPECT_EQ(reopened.rounds()[0].balance, 990'000);
    EXPECT_EQ(reopened.rounds()[0].stakes, (std::map<std::int32_t, std::int64_t>{{Constants::big, 10'000}}));
}

// Balances are scaled from 0 at the lowest to 1000 at the highest, and a flat line sits at 500.
// Five balances cut to three points keep 0, 20 and 40, giving 0, 500 and 1000. In the last case
// both kept balances are 100, which is also halfway between 0 and 200, so 500 is right whether the
// scale spans the kept points or all five.
TEST(StatsPanel, ChartTakesAtMostItsPointsTheFirstAndLastAmongThem) {
    struct Case {
        std::vector<std::int64_t> balances;
        std::size_t points;
        std::string art;
    };
    const Case cases[] = {
        {{}, 120, "chart:"},
        {{500}, 120, "chart:500"},
        {{7, 7, 7}, 120, "chart:500,500,500"},
        {{0, 10, 20, 30, 40}, 3, "chart:0,500,1000"},
        {{100, 0, 50, 200, 100}, 2, "chart:500,500"},
    };
    for (const Case& c : cases) EXPECT_EQ(StatsPanel::ChartArt(c.balances, c.points), c.art);
}

// ROLLS: the faces and totals counted over the session with the hot and cold ones named,
// and every roll, newest first, a page at a time.
TEST(StatsPanel, RollsPageCountsHotAndColdAndPagesThroughEveryRoll) {
    ServedTable served(1'000'000);
    TestTable& table = served.table;
    auto& panel = *table.Object("Stats").GetComponent<StatsPanel>();
    // Two rolls more than one page holds, so the second page exists and is only partly filled.
    const std::size_t rounds = StatsPanel::kRollsPerPage + 2;
    table.TapChip(1);
    table.TapSpot(Constants::big);
    ASSERT_TRUE(served.Round(0, "", "6,6,5"));  // the first: oldest
    for (std::size_t i = 1; i < rounds; ++i) {
        // A round takes its chips off the table, so the stake has to be put back before each
        // further roll.
        table.TapRebet();
        ASSERT_TRUE(served.Round(0, "", "1,2,4")) << i;
    }
    panel.Open();
    table.Tap(*table.Object("Stats/BtnRolls").GetComponent<ui::Button>());
    ASSERT_TRUE(panel._rollsPage->activeInHierarchy());
    // Cells are indexed by face minus one. Each of the 25 later rolls shows 1, 2 and 4 once, so
    // those faces stand at 25 each, while 3 never comes up.
    EXPECT_EQ(panel._faceCells[0].count->text(), std::to_string(rounds - 1));
    EXPECT_EQ(panel._faceCells[0].tag->text(), "HOT");  // 1, 2 and 4 alike: the lowest
    EXPECT_EQ(panel._faceCells[2].tag->text(), "COLD");
    EXPECT_EQ(panel._faceCells[5].count->text(), "2");
    // 1 + 2 + 4 = 7, and the cells start at the lowest total, so that total's offset is taken off.
    EXPECT_EQ(panel._totalCells[7 - StatsPanel::kLowestTotal].count->text(), std::to_string(rounds - 1));
    EXPECT_EQ(panel._totalCells[7 - StatsPanel::kLowestTotal].tag->text(), "HOT");
    // 26 rolls of three dice make 78.
    EXPECT_EQ(panel._faceSummary->text(), "hot face 1: 25 of 78 dice; cold face 3: 0 of 78");
    EXPECT_EQ(panel._rollsCaption->text(), "ROLLS 1 TO 24 OF 26, NEWEST FIRST");
    EXPECT_EQ(panel._rollLines[0]->text(), "#26   1 2 4   7 SMALL");

    table.Tap(*table.Object("Stats/Rolls/BtnOlder").GetComponent<ui::Button>());
    EXPECT_EQ(panel._rollsCaption->text(), "ROLLS 25 TO 26 OF 26, NEWEST FIRST");
    EXPECT_EQ(panel._rollLines[1]->text(), "#1   6 6 5   17 BIG");
    // Lines beyond the last roll must be blanked, or they would still show rolls from the fuller
    // page before.
    EXPECT_EQ(panel._rollLines[2]->text(), "");
    table.Tap(*table.Object("Stats/Rolls/BtnOlder").GetComponent<ui::Button>());  // past the oldest: stays
    // Pages count from 0, so 1 is the last page for 26 rolls at 24 a page.
    EXPECT_EQ(panel.rollsPage(), 1U);
    table.Tap(*table.Object("Stats/Rolls/BtnNewer").GetComponent<ui::Button>());
    EXPECT_EQ(panel.rollsPage(), 0U);
    table.Tap(*table.Object("Stats/Rolls/BtnFigures").GetComponent<ui::Button>());
    EXPECT_FALSE(panel._rollsPage->activeInHierarchy());
    EXPECT_EQ(panel._rounds->text(), std::to_string(rounds));
}

}  // namespace
