// The game at the real server's live table, on 127.0.0.1: it sits down once the table opens,
// takes bets only in the table's window, plays the table's roll as a round and ends with the
// balance the server holds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "TestGame.h"
#include "app/HeadlessPlayer.h"
#include "app/Options.h"
#include "server/GameServer.h"
#include "table/Constants.h"
#include "ui/Label.h"

namespace {

using C = Constants;
using e2e::TestGame;

// Frames until done() holds or `seconds` of real time pass: the table's clock is the server's.
bool RealTimeUntil(TestGame& game, const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        game.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the socket's messages come on the network's time
    }
    return done();
}

TEST(LiveTable, TheGameSitsAtTheServersTableBetsInItsWindowAndEndsWithTheServersBalance) {
    TestGame game({.dice = {},
                   .serverArgs = {"--start-balance", "100000", "--live-tables", "main", "--live-window-seconds", "2"},
                   .liveTable = "main"});
    ASSERT_TRUE(game.OpenTable());
    ASSERT_TRUE(RealTimeUntil(game, [&] { return game.table->round().shared() && game.table->takesBets(); }, 15));
    int ended = 0;
    game.table->onRoundEnded = [&] { ++ended; };
    game.PlaceChip(2, C::big);
    ASSERT_TRUE(RealTimeUntil(game, [&] { return game.table->round().phase() == table::RoundPhase::NoMoreBets; }, 10));
    EXPECT_EQ(game.session->TotalBet(), 10'000);  // the server took it
    EXPECT_EQ(game.session->TotalBalance(), 90'000);

    ASSERT_TRUE(RealTimeUntil(game, [&] { return ended > 0; }, 20));
    const std::optional<server::PlayerRow> stored = game.runtime->embeddedServer()->storage().FindPlayer(*game.session->ID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(game.session->TotalBalance(), stored->money);
    EXPECT_EQ(game.session->TotalBet(), 0);
}

std::string Caption(TestGame& game, const std::string& button) {
    return game.Button(button).gameObject().Find("Caption")->GetComponent<ui::Label>()->text();
}

// LIVE seats the player at the server's table once the own round is over; pressed again with
// chips on the live roll, the player stays until it is paid, then plays their own table again.
TEST(LiveTable, TheLiveButtonSitsAndLeavesOnlyOnceThePlayersChipsAreOffTheRoll) {
    TestGame game({.dice = {"6 2 4"},
                   .serverArgs = {"--start-balance", "100000", "--live-tables", "main", "--live-window-seconds", "2"}});
    ASSERT_TRUE(game.OpenTable());
    ASSERT_TRUE(game.Button("Table/BtnLive").gameObject().activeInHierarchy());
    EXPECT_EQ(Caption(game, "Table/BtnLive"), "[b]LIVE");

    game.Tap(game.Button("Table/BtnLive"));
    EXPECT_EQ(Caption(game, "Table/BtnLive"), "[b]MY TABLE");
    ASSERT_TRUE(RealTimeUntil(game, [&] { return game.table->round().shared() && game.table->takesBets(); }, 15));
    EXPECT_EQ(game.Button("Table/BtnRoll").look(), ui::ButtonLook::Disabled);
    int ended = 0;
    game.table->onRoundEnded = [&] { ++ended; };
    game.PlaceChip(1, C::small);
    ASSERT_TRUE(RealTimeUntil(game, [&] { return game.session->TotalBet() == 1'000; }, 5));

    game.Tap(game.Button("Table/BtnLive"));
    EXPECT_EQ(Caption(game, "Table/BtnLive"), "[b]LIVE");
    EXPECT_TRUE(game.table->round().shared()) << "the chips on the live roll keep the player there";
    ASSERT_TRUE(RealTimeUntil(game, [&] { return !game.table->round().shared(); }, 20));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(game.session->TotalBet(), 0);
    const std::optional<server::PlayerRow> stored = game.runtime->embeddedServer()->storage().FindPlayer(*game.session->ID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(game.session->TotalBalance(), stored->money);
    EXPECT_EQ(game.Button("Table/BtnRoll").look(), ui::ButtonLook::Normal);
    EXPECT_FALSE(game.table->_betWindow->activeInHierarchy());

    // The player's own table rolls again, with its own dice.
    ASSERT_TRUE(game.RunUntil([&] { return game.table->takesBets(); }, 10));
    const std::int64_t before = game.session->TotalBalance();
    game.PlaceChip(1, C::big);
    game.Tap(game.Button("Table/BtnRoll"));
    ASSERT_TRUE(game.RunUntil([&] { return ended == 2; }, 20));
    EXPECT_EQ(game.session->TotalBalance(), before + 1'000);  // 6 2 4: BIG wins 1:1
}

// sicbo --headless --live: the player bets in the table's windows, on the server's clock,
// and its summary says each roll followed from the table's seed chain.
TEST(LiveTable, AHeadlessPlayerPlaysTheLiveRoundsAskedForOnTheServersClock) {
    TestGame game({.dice = {},
                   .serverArgs = {"--start-balance", "100000", "--live-tables", "main", "--live-window-seconds", "1"},
                   .liveTable = "main"});
    e2e::ManualPace pace(game);
    std::ostringstream out, err;
    const int status = RunHeadless(game.engine, game.table,
                                   ParseOptions({"--headless", "--live", "--rounds", "2", "--bet", "big=1000", "--give-up", "30"}),
                                   pace, out, err, false);
    EXPECT_EQ(status, 0) << err.str() << out.str();
    EXPECT_EQ(out.str().rfind("rounds 2 of 2, staked $ 2,000", 0), 0U) << out.str();
    EXPECT_NE(out.str().find("fair: 2 of the live table's rolls checked against its seed chain (head "), std::string::npos)
        << out.str();
    const std::optional<server::PlayerRow> stored = game.runtime->embeddedServer()->storage().FindPlayer(*game.session->ID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(game.session->TotalBalance(), stored->money);
}

}  // namespace
