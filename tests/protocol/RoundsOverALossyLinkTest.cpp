// The game's own network manager and HTTP client playing rounds against the real server through
// a link that loses answers after the server played them: every round the client sent is booked
// once, and none it did not send.
#include <gtest/gtest.h>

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
    // Every third answer is lost once the server has sent it.
    int answers = 0;  // the relay's thread alone
    const int serverPort = live.game->port();
    AnswerDroppingRelay link([serverPort] { return AnswerDroppingRelay::ConnectToLoopback(serverPort); },
                             [&answers] { return ++answers % 3 == 0; });
    testing_support::NetworkHarness net("http://127.0.0.1:" + std::to_string(link.port()) + "/");

    const testing_support::EvenRoundsPlayed played = testing_support::PlayEvenRounds(net, "ann", kRounds);

    ASSERT_TRUE(played.loggedIn);
    EXPECT_LT(played.answered, played.sent);
    const std::size_t booked = live.Stored("ann").second;
    EXPECT_EQ(booked, static_cast<std::size_t>(played.sent));
}

}  // namespace
