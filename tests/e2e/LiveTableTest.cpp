// The game at the real server's live table, on 127.0.0.1: it sits down once the table opens,
// takes bets only in the table's window, plays the table's roll as a round and ends with the
// balance the server holds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "TestGame.h"
#include "server/GameServer.h"
#include "table/Constants.h"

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

}  // namespace
