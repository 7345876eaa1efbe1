// The bookkeeping of payments (record views, the shop's video counters, a watched video):
// which awaited request and which blocker hold each kind takes, the receipt it sends, and
// whether an answer's balance is the one to take. The server may book a payment before or
// after a round sent meanwhile, so only an answer with no round sent since, and none open,
// carries the balance; otherwise the round's own answer does.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Clock.h"
#include "table/AwaitedRequests.h"
#include "table/BlockerHolds.h"

namespace table {

class Payments {
public:
    struct Kind {
        AwaitedRequests::Kind request;
        BlockerHolds::Hold hold;  // kept until the answer; a record view's hold is the view's own
    };
    [[nodiscard]] static Kind KindOf(const std::string& type);
    [[nodiscard]] static std::string Receipt(const std::string& productId, const std::string& playerId,
                                             engine::UtcDateTime utcNow);

    // Whether a payment answer carries the balance: no round was sent since the payment
    // (roundsAtSend against roundsNow) and none is open.
    [[nodiscard]] static bool BalanceApplies(std::uint64_t roundsAtSend, std::uint64_t roundsNow, bool roundOpen) {
        return !roundOpen && roundsAtSend == roundsNow;
    }
};

}  // namespace table
