// The single-player table's round over HTTP: one "game" request through the awaited
// requests, whose answer, refusal, loss or time-out becomes the round's one reply.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "protocol/GameRecord.h"

#include "table/AwaitedRequests.h"
#include "table/RoundChannel.h"

namespace table {

// The rolls of a record from the wire that carry their three dice; a null roll has nothing to show.
[[nodiscard]] std::vector<std::vector<std::int64_t>> PlayableRolls(const GameRecord& record);

class HttpRoundChannel final : public RoundChannel {
public:
    // playerId: whose round it is, read at each send; answerSeconds: how long an answer may take.
    HttpRoundChannel(AwaitedRequests& requests, std::function<std::string()> playerId,
                     const double& answerSeconds)
        : requests_(requests), playerId_(std::move(playerId)), answerSeconds_(answerSeconds) {}

    void Bind(Replies* replies) override { replies_ = replies; }
    void Send(const RoundBet& bet) override;

    // What the player reads of a lost round.
    [[nodiscard]] static std::string LostText(AwaitedRequests::Lost why);

private:
    AwaitedRequests& requests_;
    std::function<std::string()> playerId_;
    const double& answerSeconds_;
    Replies* replies_ = nullptr;
};

}  // namespace table
