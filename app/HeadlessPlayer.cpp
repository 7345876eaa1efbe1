#include "app/HeadlessPlayer.h"

#include "board/ChipSelecter.h"
#include "board/DiceSlotItem.h"
#include "board/DiceSlotItemList.h"
#include "board/GameTypeName.h"
#include "engine/Engine.h"
#include "platform/Culture.h"
#include "protocol/BaseResponse.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/InputBlocker.h"
#include "ui/TapArea.h"

namespace {

// Largest chips first: the fewest taps for an amount.
std::vector<std::int32_t> ChipsFor(std::int64_t amount) {
    std::vector<std::int32_t> chips;
    for (std::int32_t kind = 5; kind >= 1; --kind) {
        const std::int64_t value = KobalLocalDB::Bet(kind);
        for (; amount >= value; amount -= value) chips.push_back(kind);
    }
    return chips;
}

bool BlockerUp(const KobalSystem& table) {
    const ui::InputBlocker* blocker = table._colliderTop.get();
    return blocker != nullptr && blocker->gameObject().activeInHierarchy();
}

}  // namespace

void HeadlessPlayer::Start() {
    KobalSystem* table = KobalSystem::Instance();
    if (table == nullptr) {
        Stop("no table in the scene");
        return;
    }
    engine::Handle<HeadlessPlayer> self = engine::MakeHandle(this);
    table->onRoundPlayed = [self](const Response_Game& answer) {
        HeadlessPlayer* player = self.get();
        if (player == nullptr || !answer.data) return;
        player->answered_ = true;
        Round& round = player->current_;
        if (answer.data->dice) round.dice = *answer.data->dice;
        round.won = answer.data->total_winnings;
        round.balance = answer.data->user_money;
        if (answer.data->game_result) {
            // The result names every type the roll won, staked or not.
            for (const auto& item : *answer.data->game_result) {
                if (!item) continue;
                auto bet = player->perBet_.find(static_cast<std::int32_t>(item->bet_type));
                if (bet != player->perBet_.end()) bet->second.won += item->winnings;
            }
        }
    };
}

void HeadlessPlayer::Stop(std::string reason) {
    done_ = true;
    stopReason_ = std::move(reason);
}

bool HeadlessPlayer::PlaceChips() {
    KobalSystem& table = *KobalSystem::Instance();
    KobalLocalDB& session = *KobalLocalDB::Instance();
    std::int64_t total = 0;
    for (const Stake& stake : stakes_) total += stake.amount;
    if (session.TotalBalance < total) {
        Stop("the balance of " + platform::MoneyText(session.TotalBalance) + " does not cover the bet of " +
             platform::MoneyText(total));
        return false;
    }
    for (const Stake& stake : stakes_) {
        DiceSlotItem* spot = table._ListDiceSlotItem->_listDiceSlotItem.at(static_cast<std::size_t>(stake.betType)).get();
        ui::TapArea* spotArea = spot != nullptr ? spot->GetComponent<ui::TapArea>() : nullptr;
        for (std::int32_t kind : ChipsFor(stake.amount)) {
            ui::Button* chip = table._chipSelecter->chipButton.at(static_cast<std::size_t>(kind - 1)).get();
            if (chip == nullptr || spotArea == nullptr) {
                Stop("the table has no chip button or spot to tap");
                return false;
            }
            ui::Canvas::TapCenterOf(engine(), *chip);
            if (session.BetType != kind) {
                Stop("the chip of " + platform::MoneyText(KobalLocalDB::Bet(kind)) + " could not be picked");
                return false;
            }
            ui::Canvas::TapCenterOf(engine(), *spotArea);
        }
    }
    if (session.TotalBet != total) {
        Stop("the chips on the table do not add up to the bet");
        return false;
    }
    return true;
}

void HeadlessPlayer::Update() {
    if (done_) return;
    KobalSystem* table = KobalSystem::Instance();
    if (table == nullptr || !table->tableOpen() || BlockerUp(*table) || table->awaitingAnswer()) return;

    if (state_ == State::Rolled) {
        // The blocker is down again: the round is over, played or given up on.
        state_ = State::Betting;
        if (answered_) {
            ++played_;
            current_.number = played_;
            staked_ += current_.staked;
            won_ += current_.won;
            if (onRound) onRound(current_);
        }
        if (played_ >= rounds_) {
            Stop("");
            return;
        }
    }

    if (!PlaceChips()) return;
    current_ = Round{};
    for (const Stake& stake : stakes_) {
        current_.staked += stake.amount;
        perBet_[stake.betType].staked += stake.amount;
    }
    answered_ = false;
    engine::GameObject* roll = engine().FindObject("Table");
    roll = roll != nullptr ? roll->Find("BtnRoll") : nullptr;
    ui::Button* button = roll != nullptr ? roll->GetComponent<ui::Button>() : nullptr;
    if (button == nullptr) {
        Stop("the table has no roll button");
        return;
    }
    ui::Canvas::TapCenterOf(engine(), *button);
    state_ = State::Rolled;
}

std::vector<std::string> HeadlessPlayer::Summary(std::int64_t balance) const {
    auto percent = [](std::int64_t won, std::int64_t staked) {
        if (staked == 0) return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(won) / static_cast<double>(staked));
        return std::string(text);
    };
    std::vector<std::string> lines;
    lines.push_back("rounds " + std::to_string(played_) + " of " + std::to_string(rounds_) + ", staked " +
                    platform::MoneyText(staked_) + ", won " + platform::MoneyText(won_) + ", return " +
                    percent(won_, staked_) + ", final balance " + platform::MoneyText(balance));
    for (const auto& [type, bet] : perBet_) {
        lines.push_back("  " + std::string(GameTypeName(type)) + ": staked " + platform::MoneyText(bet.staked) +
                        ", won " + platform::MoneyText(bet.won) + ", return " + percent(bet.won, bet.staked));
    }
    if (!stopReason_.empty()) lines.push_back("stopped: " + stopReason_);
    return lines;
}
