#include "table/HttpRoundChannel.h"

#include "lang/Text.h"

#include "board/DiceRoll.h"
#include "protocol/BaseRequest.h"
#include "protocol/BaseResponse.h"

namespace table {

std::vector<std::vector<std::int64_t>> PlayableRolls(const GameRecord& record) {
    std::vector<std::vector<std::int64_t>> rolls;
    rolls.reserve(record.size());
    for (const auto& roll : record) {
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
    Request_Game request(playerId_(), bet.balance, bet.total, bet.stakes);
    requests_.Send(
        AwaitedRequests::Kind::Game, request, answerSeconds_,
        [this](std::unique_ptr<BaseResponse> answer) {
            if (replies_ == nullptr) return;
            const auto* game = dynamic_cast<const Response_Game*>(answer.get());
            if (game == nullptr || !game->data || !game->data->dice || !IsDiceRoll(*game->data->dice)) {
                replies_->Refused(LostText(AwaitedRequests::Lost::Unreadable));
                return;
            }
            const Response_Game::Data& data = *game->data;
            PlayedRound round;
            round.dice = *data.dice;
            round.balance = data.user_money;
            round.winnings = data.total_winnings;
            if (data.game_result) {
                for (const auto& item : *data.game_result) {
                    if (item) round.wins.push_back({.betType = item->bet_type, .winnings = item->winnings});
                }
            }
            if (data.game_record) round.record = PlayableRolls(*data.game_record);
            round.fair = data.fair;
            replies_->Played(round);
        },
        [this](AwaitedRequests::Lost why) {
            if (replies_ != nullptr) replies_->Lost(LostText(why));
        });
}

}  // namespace table
