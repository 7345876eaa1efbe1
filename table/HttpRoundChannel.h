// The single-player table's round over HTTP: one "game" request through the awaited
// requests, whose answer, refusal, loss or time-out becomes the round's one reply.
//
// A round's answer that is lost, late or unreadable is asked for again: the same request under
// the same Idempotency-Key, after a wait that grows, for as long as the server keeps a round's
// answer (kAskForSeconds). The server answers it as it answered it the first time, or plays it
// then if it never came, so the table plays whatever answer comes as the round's. Only a
// refusal, an untrusted server or the end of that time ends the round otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/GameRecord.h"

#include "table/AwaitedRequests.h"
#include "table/RetryBackoff.h"
#include "table/RoundChannel.h"

namespace table {

// The rolls of a record from the wire that carry their three dice; a null roll has nothing to show.
[[nodiscard]] std::vector<std::vector<std::int64_t>> PlayableRolls(const GameRecord& record);

class HttpRoundChannel final : public RoundChannel {
public:
    // Calls `then` after `seconds` of real time, unless the table is gone by then.
    using Later = std::function<void(double seconds, std::function<void()> then)>;
    // Seconds of real time since some fixed start.
    using Clock = std::function<double()>;

    // playerId: whose round it is, read at each send; answerSeconds: how long an answer may take.
    HttpRoundChannel(AwaitedRequests& requests, std::function<std::string()> playerId, const double& answerSeconds,
                     Later later, Clock clock)
        : requests_(requests),
          playerId_(std::move(playerId)),
          answerSeconds_(answerSeconds),
          later_(std::move(later)),
          clock_(std::move(clock)) {}

    void Bind(Replies* replies) override { replies_ = replies; }
    void Send(const RoundBet& bet) override;

    // What the player reads of a lost round.
    [[nodiscard]] static std::string LostText(AwaitedRequests::Lost why);

    // The server keeps a round's answer 10 minutes; the table stops asking a little before, so
    // that its last try is still answered from what is kept.
    static constexpr double kAskForSeconds = 9 * 60;

private:
    // One try of the round out: the same body and key every time.
    void Ask(std::uint64_t round);
    void Answered(std::uint64_t round, std::unique_ptr<BaseResponse> answer);
    // The try went unanswered: asks again after a wait, or gives the round up as lost.
    void Unanswered(std::uint64_t round, AwaitedRequests::Lost why);

    AwaitedRequests& requests_;
    std::function<std::string()> playerId_;
    const double& answerSeconds_;
    Later later_;
    Clock clock_;
    Replies* replies_ = nullptr;
    // The round out: its bet, its key, when it was first sent and how often it was asked for.
    std::uint64_t round_ = 0;
    RoundBet bet_;
    std::string key_;
    double sentAt_ = 0;
    int tries_ = 0;
    RetryBackoff backoff_;
};

}  // namespace table
