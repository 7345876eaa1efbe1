// The whole client against the real `sicbo-server` program through a relay, with the faults a
// player meets: the server frozen (SIGSTOP) and thawed (SIGCONT) while a round is out, and
// answers dropped after the server booked them. Every round the server booked must reach the
// player with its dice and balance, once.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "TestGame.h"
#include "tests/server/AnswerDroppingRelay.h"
#include "server/Storage.h"
#include "tests/support/ChildServer.h"
#include "table/Constants.h"

namespace {

using e2e::TestGame;
using C = Constants;

struct Shown {
    std::vector<std::int64_t> dice;
    std::int64_t balance = 0;
};

// One run: rounds with a fault drawn for each, then the server's books against what was shown.
// Adds how often the table had to ask again to askedAgain.
void PlayThroughFaults(unsigned seed, int rounds, int& askedAgain) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 draw(seed);
    testing_support::TempDir dir;
    const std::string db = (dir.path() / "s.db").string();
    testing_support::ChildServer child({"--port", "0", "--db", db, "--create-db"});
    ASSERT_GT(child.port, 0) << child.firstLine;
    std::atomic<bool> dropNext{false};
    server_test::AnswerDroppingRelay relay([&] { return server_test::AnswerDroppingRelay::ConnectToLoopback(child.port); },
                                           [&] { return dropNext.exchange(false); });

    TestGame game({.dice = {}});
    NetworkManager::Instance()->local_url = "http://127.0.0.1:" + std::to_string(relay.port()) + "/";
    game.table->answerTimeoutSeconds = 1;
    std::vector<Shown> shown;
    game.table->onAskedAgain = [&] { ++askedAgain; };
    game.table->onRoundPlayed = [&](const table::PlayedRound& played) { shown.push_back({played.dice, played.balance}); };
    // Frames that do not wait for the network: a frozen server holds its answers while the
    // game's clock runs on.
    auto runUntil = [&](const std::function<bool()>& done, double seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            if (done()) return true;
            game.runtime->WaitForNetwork(std::chrono::milliseconds(2));
            game.engine.Advance(1.0 / 60);
        }
        return done();
    };
    auto open = [&] { return game.table->takesBets() && !game.BlockerUp(); };
    ASSERT_TRUE(runUntil(open, 30));

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        game.PlaceChip(2, C::big);
        const std::size_t before = shown.size();
        switch (draw() % 3) {
            case 0:  // the answer is lost on its way back
                dropNext = true;
                game.Tap(game.Button("Table/BtnRoll"));
                break;
            case 1:  // the server stops for a while, then goes on
                child.Signal(SIGSTOP);
                game.Tap(game.Button("Table/BtnRoll"));
                runUntil([] { return false; }, 1.5 + static_cast<double>(draw() % 30) / 10);
                child.Signal(SIGCONT);
                break;
            default:
                game.Tap(game.Button("Table/BtnRoll"));
                break;
        }
        ASSERT_TRUE(runUntil([&] { return shown.size() > before && open(); }, 60));
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(game.session->TotalBalance(), shown.back().balance);
    }
    child.Stop(SIGTERM);

    server::SqliteStorage books(db, server::SqliteStorage::Open::ExistingOnly);
    const std::optional<server::PlayerRow> player = books.FindPlayer(*game.session->ID);
    ASSERT_TRUE(player);
    const std::vector<server::RoundRow> booked = books.Rounds(*player);
    ASSERT_EQ(booked.size(), shown.size());  // each booked once, and each shown
    for (std::size_t i = 0; i < booked.size(); ++i) {
        EXPECT_EQ(shown[i].dice, (std::vector<std::int64_t>{booked[i].dice[0], booked[i].dice[1], booked[i].dice[2]})) << i;
        EXPECT_EQ(shown[i].balance, booked[i].moneyAfter) << i;
    }
    EXPECT_EQ(game.session->TotalBalance(), player->money);
}

// Twenty runs of six rounds, each drawing its faults from its own seed.
TEST(HealedRounds, EveryRoundTheServerBookedIsShownOnceThroughFreezesAndLostAnswers) {
    int askedAgain = 0;
    for (unsigned seed = 1; seed <= 20 && !HasFailure(); ++seed) PlayThroughFaults(seed, 6, askedAgain);
    EXPECT_GT(askedAgain, 20);  // the faults were met, not missed
}

}  // namespace
