// The game's own network manager and HTTP client playing rounds against the real server through
// a link that loses answers after the server played them: every round the client sent is booked
// once, and none it did not send.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/protocol/EvenRounds.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/AnswerDroppingRelay.h"

namespace {

using namespace server_test;

class RoundsOverALossyLink : public OnEachEngine {};
INSTANTIATE_TEST_SUITE_P(, RoundsOverALossyLink, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// Rolls that are no triple, so each round leaves the balance as it was.
TEST_P(RoundsOverALossyLink, BooksEveryRoundTheClientSentOnceAndNoOther) {
    constexpr int kRounds = 12;
    LiveServer live({{6, 2, 4}, {1, 2, 3}, {5, 5, 1}}, {}, 8, GetParam());
    // Every third answer is lost once the server has sent it, and so is the answer of the copy
    // libcurl sends again on a new connection: the client hears of neither.
    int answers = 0;  // the relay's thread alone
    const int serverPort = live.game->port();
    AnswerDroppingRelay link([serverPort] { return AnswerDroppingRelay::ConnectToLoopback(serverPort); },
                             [&answers] {
                                 ++answers;
                                 return answers % 6 == 3 || answers % 6 == 4;
                             });
    testing_support::NetworkHarness net("http://127.0.0.1:" + std::to_string(link.port()) + "/");

    const testing_support::EvenRoundsPlayed played = testing_support::PlayEvenRounds(net, "ann", kRounds);

    ASSERT_TRUE(played.loggedIn);
    EXPECT_LT(played.answered, played.sent);
    const std::size_t booked = live.Stored("ann").second;
    EXPECT_EQ(booked, static_cast<std::size_t>(played.sent));
}

// A round goes on the connection kept from the one before; when that connection dies with the
// round played and its answer lost, libcurl sends it again on a new one, and the round's key
// gets it the answer of the first: answered, and booked once.
TEST_P(RoundsOverALossyLink, ARoundSentAgainAfterItsKeptConnectionDiedIsBookedOnce) {
    constexpr int kRounds = 4;
    LiveServer live({{6, 2, 4}, {1, 2, 3}, {5, 5, 1}}, {}, 8, GetParam());
    std::atomic<int> answers = 0;
    const int serverPort = live.game->port();
    // The login's answer passes, the first round's is lost.
    AnswerDroppingRelay link([serverPort] { return AnswerDroppingRelay::ConnectToLoopback(serverPort); },
                             [&answers] { return ++answers == 2; });
    testing_support::NetworkHarness net("http://127.0.0.1:" + std::to_string(link.port()) + "/");

    const testing_support::EvenRoundsPlayed played = testing_support::PlayEvenRounds(net, "ann", kRounds);

    ASSERT_TRUE(played.loggedIn);
    EXPECT_EQ(played.answered, kRounds);
    EXPECT_EQ(answers, kRounds + 2) << "the login, each round, and the lost one's copy";
    EXPECT_EQ(live.Stored("ann").second, static_cast<std::size_t>(kRounds));
}

}  // namespace
