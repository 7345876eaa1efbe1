// The game's own network manager and HTTP client playing rounds against the real server through
// a link that loses answers after the server played them: every round the client sent is booked
// once, and none it did not send.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/NetworkHarness.h"
#include "tests/server/AnswerDroppingRelay.h"

namespace {

using namespace server_test;

class RoundsOverALossyLink : public OnEachEngine {};
INSTANTIATE_TEST_SUITE_P(, RoundsOverALossyLink, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// BIG and SMALL staked alike on rolls that are no triple: the balance stays, so a round the
// transport sent again would pass the server's every check and be booked a second time.
TEST_P(RoundsOverALossyLink, BooksEveryRoundTheClientSentOnceAndNoOther) {
    constexpr int kRounds = 12;
    LiveServer live({{6, 2, 4}, {1, 2, 3}, {5, 5, 1}}, {}, 8, GetParam());
    // Every third answer is lost once the server has sent it.
    int answers = 0;  // the relay's thread alone
    const int serverPort = live.game->port();
    AnswerDroppingRelay link([serverPort] { return AnswerDroppingRelay::ConnectToLoopback(serverPort); },
                             [&answers] { return ++answers % 3 == 0; });
    testing_support::NetworkHarness net("http://127.0.0.1:" + std::to_string(link.port()) + "/");

    std::optional<std::int64_t> balance;
    const auto logIn = [&] {
        for (int tries = 0; tries < 5 && !balance; ++tries) {
            auto outcome = net.Exchange(Request_Login("ann", "Ann"));
            if (auto* login = dynamic_cast<Response_Login*>(outcome.response.get()); login != nullptr && login->data) {
                balance = login->data->user_money;
            }
        }
    };
    logIn();
    ASSERT_TRUE(balance);
    int sent = 0, answered = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::int64_t> bets(server::kBetTypeCount, 0);
        bets[rules::big] = 1'000;
        bets[rules::small] = 1'000;
        ++sent;
        auto outcome = net.Exchange(Request_Game("ann", *balance - 2'000, 2'000, bets));
        auto* game = dynamic_cast<Response_Game*>(outcome.response.get());
        if (game != nullptr && game->data && game->data->dice) {
            ++answered;
            balance = game->data->user_money;
            continue;
        }
        // As the table does with a round whose answer never came: the balance from a fresh login.
        balance.reset();
        logIn();
        ASSERT_TRUE(balance);
    }

    const std::size_t booked = live.Stored("ann").second;
    EXPECT_LT(answered, sent);
    EXPECT_EQ(booked, static_cast<std::size_t>(sent));
}

}  // namespace
