/*
 * Plays a round by request and answer. Send stores the bet with a fresh key and start time, and
 * Ask posts it. Answered reports the round as played, refused or lost, while Unanswered plans
 * another Ask until the time is used up. Callbacks carry their round number, so those of an
 * earlier round are dropped once Send has begun a new one.
 */
#include "table/HttpRoundChannel.h"

#include <chrono>

#include "lang/Text.h"

#include "board/DiceRoll.h"
#include "engine/Log.h"
#include "platform/Crypto.h"
#include "protocol/BaseRequest.h"
#include "protocol/BaseResponse.h"
#include "table/RefusalText.h"

namespace table {

namespace {

// The server's errCode for a round's key it has seen but whose answer it no longer keeps.
constexpr std::int64_t kAnswerNoLongerKept = 204;

}  // namespace

std::vector<std::vector<std::int64_t>> PlayableRolls(const GameRecord& record) {
    std::vector<std::vector<std::int64_t>> rolls;
    rolls.reserve(record.size());
    for (const auto& roll : record) {
        // Missing rolls and those with fewer than three dice are left out, so the result can be
        // shorter than the record.
        if (roll && roll->size() >= 3) rolls.emplace_back(roll->begin(), roll->end());
    }
    return rolls;
}

std::string HttpRoundChannel::LostText(AwaitedRequests::Lost why) {
    switch (why) {
        case AwaitedRequests::Lost::NotReached:
            return lang::Mark("The server could not be reached.");
        case AwaitedRequests::Lost::Untrusted:
            return lang::Mark("The server's certificate is not trusted.");
        case AwaitedRequests::Lost::Unreadable:
            return lang::Mark("The server's answer could not be played.");
        case AwaitedRequests::Lost::TimedOut:
            break;
    }
    return lang::Mark("The server did not answer in time.");
}

void HttpRoundChannel::Send(const RoundBet& bet) {
    ++round_;
    bet_ = bet;
    // The key says when it was made, so that a server tells a try too late from a new round.
    key_ = platform::NewTimedUuid(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
    // Set once per round and not per try, so the time limit covers all the tries together.
    sentAt_ = clock_();
    tries_ = 0;
    backoff_.Reset();
    Ask(round_);
}

void HttpRoundChannel::Ask(std::uint64_t round) {
    if (round != round_) return;
    ++tries_;
    // Built anew for each try from the stored bet, under the same key, so the server can tell a
    // repeat from a second round.
    Request_Game request(playerId_(), bet_.balance, bet_.total, bet_.stakes);
    requests_.Send(
        AwaitedRequests::Kind::Game, request, answerSeconds_,
        [this, round](std::unique_ptr<BaseResponse> answer) { Answered(round, std::move(answer)); },
        [this, round](AwaitedRequests::Lost why) { Unanswered(round, why); }, key_, tries_);
}

void HttpRoundChannel::Answered(std::uint64_t round, std::unique_ptr<BaseResponse> answer) {
    if (replies_ == nullptr || round != round_) return;
    // The cast gives null for a missing answer as well as for one of another type; both end as
    // Unreadable below.
    const auto* game = dynamic_cast<const Response_Game*>(answer.get());
    if (game != nullptr && game->errCode != 0) {
        if (game->errCode == kAnswerNoLongerKept) {
            // Played long ago, and how is no longer known: the login's balance says what it did.
            replies_->Lost(RefusalText(game->errCode, game->message).english());
            return;
        }
        std::optional<std::int64_t> balance;
        if (game->data) balance = game->data->user_money;
        replies_->Refused(RefusalText(game->errCode, game->message).english(), balance);
        return;
    }
    if (game == nullptr || !game->data || !game->data->dice || !IsDiceRoll(*game->data->dice)) {
        // A malformed answer takes the same path as none at all, so the round is asked for again
        // under its key.
        Unanswered(round, AwaitedRequests::Lost::Unreadable);
        return;
    }
    const Response_Game::Data& data = *game->data;
    PlayedRound played;
    played.dice = *data.dice;
    played.balance = data.user_money;
    played.winnings = data.total_winnings;
    if (data.game_result) {
        for (const auto& item : *data.game_result) {
            if (item) played.wins.push_back({.betType = item->bet_type, .winnings = item->winnings});
        }
    }
    if (data.game_record) played.record = PlayableRolls(*data.game_record);
    played.fair = data.fair;
    played.late = tries_ > 1;
    replies_->Played(played);
}

void HttpRoundChannel::Unanswered(std::uint64_t round, AwaitedRequests::Lost why) {
    if (replies_ == nullptr || round != round_) return;
    // The coming wait counts towards the limit: with 28 s gone and a 4 s wait, a limit of 30 s
    // would end the round now.
    const double seconds = backoff_.Next();
    // An untrusted server is not asked again: its answer would not be believed either.
    if (why == AwaitedRequests::Lost::Untrusted || clock_() + seconds - sentAt_ > kAskForSeconds) {
        replies_->Lost(LostText(why));
        return;
    }
    engine::Log::Warning("round's answer not had (" + LostText(why) + "); asking again in " +
                         std::to_string(seconds) + " s");
    replies_->AskingAgain(LostText(why));
    // If a new round starts during the wait, Ask sees the old number and does nothing.
    later_(seconds, [this, round] { Ask(round); });
}

}  // namespace table
