// The table scene at a shared live table: the countdown, the strip's calls, the players and
// the others' stakes come from what the table says, the player's chips go to it as they are
// placed, and its roll plays as a round does.
#include <gtest/gtest.h>

#include <vector>

#include "board/GameTimer.h"
#include "support/TestTable.h"
#include "ui/Button.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::TestTable;

struct LiveChannel final : table::RoundChannel {
    Replies* replies = nullptr;
    std::vector<std::vector<std::int64_t>> bets;
    void Bind(Replies* to) override { replies = to; }
    void Send(const table::RoundBet&) override { ADD_FAILURE() << "a live table is sent no round"; }
    [[nodiscard]] bool Shared() const override { return true; }
    void Bet(const std::vector<std::int64_t>& added) override { bets.push_back(added); }
};

table::SharedTable Window(bool betting, double seconds, std::int64_t balance) {
    table::SharedTable state;
    state.round = 3;
    state.betting = betting;
    state.secondsLeft = seconds;
    state.players = 3;
    state.balance = balance;
    state.stakes.assign(Constants::Max, 0);
    state.totals.assign(Constants::Max, 0);
    state.totals[Constants::big] = 50'000;
    return state;
}

struct LiveTableTest : ::testing::Test {
    LiveChannel live;  // outlives the table, whose round it serves
    TestTable table;
    void SetUp() override {
        table.t.engine.time().SetFixedDeltaTime(1.0 / 60);
        table.system->UseChannel(&live);
    }
    std::string Countdown() { return table.system->_gameTimer->_mainTimer->text(); }
    bool Blocked() { return TestTable::Shown(table.system->_colliderTop); }
};

TEST_F(LiveTableTest, TheWindowOpensWithItsCountdownThePlayersAndTheOthersStakes) {
    EXPECT_TRUE(Blocked());  // no bet before the table says its window is open
    live.replies->Table(Window(true, 7, 1'000'000), std::nullopt);
    EXPECT_FALSE(Blocked());
    EXPECT_EQ(table.MessageTitle(), KobalSystem::kPlaceYourBets);
    EXPECT_EQ(Countdown(), "7");
    EXPECT_TRUE(TestTable::Shown(table.system->_betWindow));
    EXPECT_EQ(table.system->_btnRoll->look(), ui::ButtonLook::Disabled);  // the table rolls by itself
    EXPECT_EQ(table.system->_players->text(), "3 PLAYERS");
    EXPECT_EQ(table.Spot(Constants::big)._others->text(), "+50K");
    EXPECT_FALSE(TestTable::Shown(table.Spot(Constants::small)._others));

    table.TapChip(2);
    table.TapSpot(Constants::small);
    ASSERT_EQ(live.bets.size(), 1U);
    EXPECT_EQ(live.bets[0][Constants::small], 10'000);

    table.t.Advance(1.9);
    EXPECT_EQ(Countdown(), "5");
    EXPECT_EQ(table.system->_gameTimer->_mainTimer->color, ui::colors::White);
    table.t.Advance(0.2);
    EXPECT_EQ(Countdown(), "4");
    EXPECT_EQ(table.system->_gameTimer->_mainTimer->color, ui::colors::Red);  // the last five seconds
}

TEST_F(LiveTableTest, NoMoreBetsHoldsTheTableAndTheRollPlaysAsARound) {
    live.replies->Table(Window(true, 10, 1'000'000), std::nullopt);
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table::SharedTable closed = Window(false, 0, 990'000);
    closed.stakes[Constants::big] = 10'000;
    live.replies->Table(closed, std::nullopt);
    EXPECT_TRUE(Blocked());
    EXPECT_EQ(table.MessageTitle(), KobalSystem::kNoMoreBets);
    EXPECT_FALSE(TestTable::Shown(table.system->_betWindow));  // the countdown gone, the tray's dice roll

    table::PlayedRound played;
    played.dice = {4, 5, 6};
    played.wins = {{Constants::big, 20'000}};
    played.balance = 1'010'000;
    played.winnings = 20'000;
    played.stakes = closed.stakes;
    live.replies->Played(played);
    table.t.Advance(2.6 + 2.0 + 0.1);
    EXPECT_EQ(table.MessageTitle(), "YOU WIN");
    EXPECT_EQ(table.session->TotalBalance(), 1'010'000);
    table.t.Advance(2.0);
    EXPECT_TRUE(Blocked());  // until the table's next window
    live.replies->Table(Window(true, 15, 1'010'000), std::nullopt);
    EXPECT_FALSE(Blocked());
    table.TapRebet();
    ASSERT_EQ(live.bets.size(), 2U);
    EXPECT_EQ(live.bets[1][Constants::big], 10'000);
}

}  // namespace
