/*
 * Feeds the help panel pay tables and checks the odds and returns it prints against published
 * house edges, and checks how it opens and closes. The first test runs once for each PayTableCase:
 * it starts from the server's multipliers, applies the case's changes, gives them to the board and
 * only then opens the panel to read its lines. The span test needs no table and calls PaysText
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HelpPanel.h"
#include "server/PayTable.h"
#include "services/Popup.h"
#include "support/TestTable.h"
#include "ui/Label.h"

namespace {

using testing_support::TestTable;

void Press(TestTable& table, engine::KeyCode key) {
    table.t.engine.input().PressKey(key);
    table.t.Frames(1);
}

struct Edge {
    const char* bet;
    const char* pays;
    double houseEdge;  // percent, as published
};

// The pay table and house edges published for Macau, and Atlantic City's where it pays more.
struct PayTableCase {
    const char* name;
    // Bet type and new multiplier; an empty list means the served table is used as it is.
    std::vector<std::pair<int, std::int64_t>> changes;  // from the server's table
    std::vector<Edge> edges;
};

class HelpReturns : public testing::TestWithParam<PayTableCase> {};

// The panel reads the multipliers the board got from the server and works out each bet's
// return from the winning rule; the figures are the published house edges' complements.
TEST_P(HelpReturns, AreThePublishedHouseEdgesComplements) {
    TestTable table;
    const server::Multipliers& served = server::MacauPayTable();
    // The served table is const, so the case's changes go into a copy, indexed by bet type.
    std::vector<std::int64_t> multipliers(served.begin(), served.end());
    for (const auto& [type, pay] : GetParam().changes)
        multipliers[static_cast<std::size_t>(type)] = pay;
    table.system->_ListDiceSlotItem->UpdateGenealogy(multipliers);
    Press(table, engine::KeyCode::H);
    engine::GameObject& panel = table.Object("Help");
    ASSERT_TRUE(panel.activeSelf());
    const HelpPanel& help = *panel.GetComponent<HelpPanel>();
    for (const Edge& edge : GetParam().edges) {
        SCOPED_TRACE(edge.bet);
        const auto& bets = HelpPanel::Bets();
        // Lines are found by name, so a case need not follow the panel's order. A name that is not
        // there ends at bets.size(), and the assertion stops before it is used as an index.
        std::size_t line = 0;
        while (line < bets.size() && bets[line].name != edge.bet) ++line;
        ASSERT_LT(line, bets.size());
        EXPECT_EQ(help._lines[line].pays->text(), edge.pays);
        const std::string returned = help._lines[line].returns->text();
        ASSERT_EQ(returned.back(), '%');
        // stod stops at the percent sign. Big wins on 105 of 216 rolls, triples being excluded,
        // and a win at 1:1 returns two stakes: 210/216 is 97.22%, which leaves 2.78. The published
        // figure is rounded to two decimals, so up to 0.005 of difference is rounding, and the
        // rest is room for floating point.
        EXPECT_NEAR(100 - std::stod(returned), edge.houseEdge, 0.0051);
    }
}

// Macau takes the served table unchanged. Atlantic City raises only triples and pairs, so only
// those three lines are checked again. A pair wins on 15 of 216 rolls, its triple not counted: 9
// stakes back at 8:1 make 62.50%, an edge of 37.50, and 11 at 10:1 make 76.39%, an edge of 23.61.
INSTANTIATE_TEST_SUITE_P(HelpPanel, HelpReturns,
                         testing::Values(PayTableCase{"Macau",
                                                      {},
                                                      {{"Big / Small", "1:1", 2.78},
                                                       {"Odd / Even", "1:1", 2.78},
                                                       {"Single", "1:1 a die", 7.87},
                                                       {"Combination", "5:1", 16.67},
                                                       {"Total 4 or 17", "50:1", 29.17},
                                                       {"Total 5 or 16", "18:1", 47.22},
                                                       {"Total 6 or 15", "14:1", 30.56},
                                                       {"Total 7 or 14", "12:1", 9.72},
                                                       {"Total 8 or 13", "8:1", 12.50},
                                                       {"Total 9 or 12", "6:1", 18.98},
                                                       {"Total 10 or 11", "6:1", 12.50},
                                                       {"Any triple", "24:1", 30.56},
                                                       {"Triple", "150:1", 30.09},
                                                       {"Pair", "8:1", 37.50}}},
                                         PayTableCase{"AtlanticCity",
                                                      {{Constants::anyTriple, 30},
                                                       {Constants::triple_1, 180},
                                                       {Constants::triple_2, 180},
                                                       {Constants::triple_3, 180},
                                                       {Constants::triple_4, 180},
                                                       {Constants::triple_5, 180},
                                                       {Constants::triple_6, 180},
                                                       {Constants::pair_1, 10},
                                                       {Constants::pair_2, 10},
                                                       {Constants::pair_3, 10},
                                                       {Constants::pair_4, 10},
                                                       {Constants::pair_5, 10},
                                                       {Constants::pair_6, 10}},
                                                      {{"Any triple", "30:1", 13.89},
                                                       {"Triple", "180:1", 16.20},
                                                       {"Pair", "10:1", 23.61}}}),
                         [](const testing::TestParamInfo<PayTableCase>& info) {
                             // Becomes part of the test's name, so it may hold only letters,
                             // digits and underscores.
                             return std::string(info.param.name);
                         });

// Where a line's bets are paid apart, it says from what to what.
TEST(HelpPanel, ALineWhoseBetsPayApartShowsTheirSpan) {
    std::vector<std::int64_t> multipliers(Constants::Max, 0);
    multipliers[Constants::total_number_4] = 50;
    multipliers[Constants::total_number_17] = 60;
    // The position depends on the order of Bets(), which the name check guards before the text is
    // compared.
    const HelpPanel::Bet& totals = HelpPanel::Bets()[6];
    ASSERT_EQ(totals.name, "Total 4 or 17");
    EXPECT_EQ(HelpPanel::PaysText(totals, multipliers), "50:1 to 60:1");
}

// H opens the panel and closes it, as do its CLOSE and the back key, which then asks nothing.
TEST(HelpPanel, HOpensItAndHCloseOrTheBackKeyCloseIt) {
    TestTable table;
    engine::GameObject& panel = table.Object("Help");
    // Both passes use the same table, so the second also shows that the panel opens again after H
    // closed it.
    for (engine::KeyCode close : {engine::KeyCode::H, engine::KeyCode::Escape}) {
        Press(table, engine::KeyCode::H);
        ASSERT_TRUE(panel.activeSelf());
        Press(table, close);
        EXPECT_FALSE(panel.activeSelf());
        EXPECT_FALSE(TestTable::Shown(table.system->_popup));
    }
    Press(table, engine::KeyCode::H);
    table.Tap(*panel.GetComponent<HelpPanel>()->_btnClose);
    EXPECT_FALSE(panel.activeSelf());
}

}  // namespace
