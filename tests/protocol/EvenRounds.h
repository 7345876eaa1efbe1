// Rounds as the game sends them, through its network manager and libcurl client, with BIG and
// SMALL staked alike: on a roll that is no triple the balance stays, so a round sent again would
// pass the server's every check and be booked twice. A round whose answer never comes is
// recovered as the table does, from a fresh login.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/BetType.h"
#include "server/PayTable.h"
#include "support/NetworkHarness.h"

namespace testing_support {

struct EvenRoundsPlayed {
    int sent = 0;
    int answered = 0;
    bool loggedIn = true;  // false: no login was answered, and play stopped
};

inline EvenRoundsPlayed PlayEvenRounds(NetworkHarness& net, const std::string& id, int rounds) {
    EvenRoundsPlayed played;
    std::optional<std::int64_t> balance;
    const auto logIn = [&] {
        for (int tries = 0; tries < 5 && !balance; ++tries) {
            auto outcome = net.Exchange(Request_Login(id, "Even"));
            if (auto* login = dynamic_cast<Response_Login*>(outcome.response.get()); login != nullptr && login->data) {
                balance = login->data->user_money;
            }
        }
        return balance.has_value();
    };
    std::vector<std::int64_t> bets(server::kBetTypeCount, 0);
    bets[rules::big] = 1'000;
    bets[rules::small] = 1'000;
    for (int round = 0; round < rounds; ++round) {
        if (!balance && !logIn()) {
            played.loggedIn = false;
            return played;
        }
        ++played.sent;
        auto outcome = net.Exchange(Request_Game(id, *balance - 2'000, 2'000, bets));
        balance.reset();
        if (auto* game = dynamic_cast<Response_Game*>(outcome.response.get()); game != nullptr && game->data &&
                                                                                game->data->dice) {
            ++played.answered;
            balance = game->data->user_money;
        }
    }
    return played;
}

}  // namespace testing_support
