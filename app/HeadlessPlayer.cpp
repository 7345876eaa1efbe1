#include "app/HeadlessPlayer.h"

#include "app/SimulatorReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>

#include "board/GameTypeName.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "platform/Culture.h"
#include "protocol/BaseResponse.h"
#include "rules/Chips.h"
#include "services/Loading.h"
#include "table/Constants.h"
#include "table/FairPlay.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Label.h"

namespace {

// Largest chips first: the fewest taps for an amount.
std::vector<std::int32_t> ChipsFor(std::int64_t amount) {
    std::vector<std::int32_t> chips;
    for (std::int32_t kind = rules::kChipKinds; kind >= 1; --kind) {
        const std::int64_t value = rules::ChipValue(kind);
        for (; amount >= value; amount -= value) chips.push_back(kind);
    }
    return chips;
}

const ui::Label* Shown(const ui::Label* label) {
    return label != nullptr && label->gameObject().activeInHierarchy() && !label->text().empty()
               ? label
               : nullptr;
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

std::string RoundJson(const HeadlessPlayer::Round& round) {
    std::string dice;
    for (std::int64_t face : round.dice) {
        if (!dice.empty()) dice += ',';
        dice += std::to_string(face);
    }
    return "{\"round\":" + std::to_string(round.number) + ",\"dice\":[" + dice + "],\"staked\":" +
           std::to_string(round.staked) + ",\"won\":" + std::to_string(round.won) +
           ",\"balance\":" + std::to_string(round.balance) + "}";
}

void Progress(std::ostream& err, int done, int total) {
    constexpr int kWidth = 30;
    int filled = total > 0 ? done * kWidth / total : 0;
    err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << done << '/'
        << total;
    if (done >= total) err << '\n';
    err.flush();
}

}  // namespace

void StepHeadless(engine::Engine& engine, HeadlessPace& pace) {
    constexpr engine::Ticks kFrame = 16'667;
    engine.Step();
    const KobalSystem* table = KobalSystem::Instance();
    if (table != nullptr && table->awaitingAnswer()) {
        pace.AwaitAnswer();
    } else {
        std::optional<engine::Ticks> idle = engine.IdleTime(engine::Engine::Display::None);
        pace.Idle(idle && *idle > 0 ? std::min(*idle, engine::Ticks{1'000'000}) : kFrame);
    }
}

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
                if (bet == player->perBet_.end()) continue;
                bet->second.won += item->winnings;
                round.wonPerBet[bet->first] += item->winnings;
            }
        }
    };
    table->onRoundEnded = [self] {
        if (HeadlessPlayer* player = self.get()) player->ended_ = true;
    };
    waitingSince_ = engine().time().realtimeSinceStartup();
}

void HeadlessPlayer::Stop(std::string reason) {
    done_ = true;
    stopReason_ = std::move(reason);
}

void HeadlessPlayer::GiveUp(const std::string& why) {
    Stop(lastNotice_.empty() ? why : why + "; the table said \"" + lastNotice_ + "\"");
}

void HeadlessPlayer::Interrupt(const std::string& why) {
    if (!done_) GiveUp(why);
}

void HeadlessPlayer::ReadTable(const KobalSystem& table) {
    if (const ui::Label* title = Shown(table._message.get())) {
        lastNotice_ = title->text();
        if (const ui::Label* body = Shown(table._messageText.get()))
            lastNotice_ += ": " + body->text();
    }
    const Loading* loading = table._loading.get();
    if (const ui::Label* status = Shown(loading != nullptr ? loading->_status.get() : nullptr)) {
        lastNotice_ = status->text();
    }
    std::replace(lastNotice_.begin(), lastNotice_.end(), '\n', ' ');
}

bool HeadlessPlayer::PlaceChips() {
    KobalSystem& table = *KobalSystem::Instance();
    KobalLocalDB& session = *KobalLocalDB::Instance();
    std::int64_t total = 0;
    for (const Stake& stake : stakes_) total += stake.amount;
    if (session.TotalBalance() < total) {
        Stop("the balance of " + platform::MoneyText(session.TotalBalance()) + " does not cover the bet of " +
             platform::MoneyText(total));
        return false;
    }
    for (const Stake& stake : stakes_) {
        for (std::int32_t kind : ChipsFor(stake.amount)) {
            table.OnClickChip(kind);
            if (session.BetType != kind) {
                Stop("the chip of " + platform::MoneyText(KobalLocalDB::Bet(kind)) + " could not be picked");
                return false;
            }
            table.OnClickSlot(stake.betType);
        }
    }
    if (session.TotalBet() != total) {
        Stop("the chips on the table do not add up to the bet");
        return false;
    }
    return true;
}

void HeadlessPlayer::Update() {
    if (done_) return;
    KobalSystem* table = KobalSystem::Instance();
    const double now = engine().time().realtimeSinceStartup();
    if (table != nullptr) ReadTable(*table);
    if (table != nullptr && table->tableOpen() && !tableSeenOpen_) {
        tableSeenOpen_ = true;
        waitingSince_ = now;
    }
    const bool waiting = state_ == State::Rolled && !ended_;
    if (table == nullptr || waiting || !table->takesBets()) {
        if (now - waitingSince_ >= limits_.giveUpSeconds) {
            GiveUp((tableSeenOpen_ ? "a round did not end within "
                                   : "the table did not open within ") +
                   SecondsText(limits_.giveUpSeconds));
        }
        return;
    }

    if (state_ == State::Rolled) {
        // The round is over, played or given up on, and the table takes bets again.
        state_ = State::Betting;
        waitingSince_ = now;
        if (answered_) {
            ++played_;
            lostInARow_ = 0;
            lastNotice_.clear();
            current_.number = played_;
            staked_ += current_.staked;
            won_ += current_.won;
            std::map<std::int32_t, std::int64_t> stakedPerBet;
            for (const Stake& stake : stakes_) stakedPerBet[stake.betType] += stake.amount;
            for (const auto& [type, staked] : stakedPerBet) {
                const double ratio = static_cast<double>(current_.wonPerBet[type]) / static_cast<double>(staked);
                perBet_[type].returnSquares += ratio * ratio;
            }
            if (onRound) onRound(current_);
        } else if (++lostInARow_ >= limits_.lostRoundsInARow) {
            GiveUp(std::to_string(lostInARow_) +
                   (lostInARow_ == 1 ? " round was" : " rounds in a row were") + " lost");
            return;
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
    ended_ = false;
    table->OnClickRoll();
    state_ = State::Rolled;
    waitingSince_ = now;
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
    return lines;
}

int RunHeadless(engine::Engine& engine, const Options& options, HeadlessPace& pace,
                std::ostream& out, std::ostream& err, bool progressBar) {
    HeadlessPlayer* player = nullptr;
    std::vector<std::int64_t> balances;  // for the report: before the first round, then after each
    if (options.rounds) {
        HeadlessLimits limits;
        if (options.lostRounds) limits.lostRoundsInARow = *options.lostRounds;
        if (options.giveUpSeconds) limits.giveUpSeconds = *options.giveUpSeconds;
        player = &engine.CreateObject("HeadlessPlayer")
                      .AddComponent<HeadlessPlayer>(options.bets, *options.rounds, limits);
        player->onRound = [&options, &out, &err, &balances, progressBar](const HeadlessPlayer::Round& round) {
            if (options.json) out << RoundJson(round) << std::endl;
            if (options.report) {
                if (balances.empty()) balances.push_back(round.balance - round.won + round.staked);
                balances.push_back(round.balance);
            }
            if (progressBar) Progress(err, round.number, *options.rounds);
        };
    }
    // A player ends on its own; the table alone runs a second unless told otherwise.
    const double seconds =
        options.seconds.value_or(options.rounds ? std::numeric_limits<double>::infinity() : 1.0);
    const auto started = std::chrono::steady_clock::now();
    auto step = [&engine, &pace] { StepHeadless(engine, pace); };
    while (!engine.quitRequested() && !(player != nullptr && player->done()) &&
           engine.time().realtimeSinceStartup() < seconds) {
        step();
    }
    if (player == nullptr) {
        out << "sicbo " << engine::Application::version() << ": the table ran "
            << engine.time().frameCount() << " frames headless and closed cleanly" << std::endl;
        return 0;
    }
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - started;
    player->Interrupt(engine.quitRequested() ? "the table closed" : "--seconds ran out");
    for (const std::string& line : player->Summary(KobalLocalDB::Instance()->TotalBalance()))
        out << line << '\n';
    // The rounds played, checked: the server reveals its seed and each kept roll is derived again.
    std::string unchecked;
    std::string diceChecked;
    if (KobalSystem* table = KobalSystem::Instance(); table != nullptr && table->Fair().active()) {
        table::FairPlay& fair = table->Fair();
        if (player->stopReason().empty() && !fair.Status().mismatch) {
            fair.OnClickNewSeed();
            const double until = engine.time().realtimeSinceStartup() + options.giveUpSeconds.value_or(60);
            while (fair.Status().busy && !engine.quitRequested() && engine.time().realtimeSinceStartup() < until) {
                step();
            }
        }
        const table::FairStatus& status = fair.Status();
        const std::string found = status.busy            ? "the reveal did not end"
                                  : status.verdict.empty() ? "no round was played with the revealed seed; nothing was checked"
                                                           : status.verdict;
        out << "fair: " << found << '\n';
        diceChecked = status.verified ? found + ", each round's dice derived again from the server seed revealed at the run's end"
                                      : found;
        if (status.mismatch) {
            unchecked = "the rolls do not check out: " + status.verdict;
        } else if (player->stopReason().empty() && !status.verified) {
            unchecked = "the rolls could not be checked: " + (status.busy ? "the reveal did not end" : status.verdict);
        }
    } else if (player->played() > 0) {
        diceChecked = "the server names no seed; its rolls cannot be checked";
        out << "fair: " << diceChecked << '\n';
    }
    if (options.report) {
        // The pay table the server sent at start-up.
        std::vector<std::int64_t> multipliers(Constants::Max, 0);
        if (const KobalSystem* table = KobalSystem::Instance()) {
            // Held in the 32-bit range, as the board holds them.
            const std::vector<std::int64_t>& payouts = table->payouts();
            for (std::size_t i = 0; i < payouts.size() && i < multipliers.size(); ++i) {
                multipliers[i] = std::clamp<std::int64_t>(payouts[i], 0, std::numeric_limits<std::int32_t>::max());
            }
        }
        ReportFigures figures = MakeReportFigures(*player, std::move(balances), multipliers, ran.count());
        figures.diceChecked = diceChecked;
        std::ofstream file(*options.report, std::ios::binary | std::ios::trunc);
        file << ReportHtml(figures);
        file.close();
        if (!file) {
            err << "sicbo: the report could not be written to " << *options.report << std::endl;
            return 1;
        }
        out << ReportSummaryLine(figures, *options.report) << '\n';
    }
    out.flush();
    if (player->stopReason().empty() && unchecked.empty()) return 0;
    if (!player->stopReason().empty()) {
        if (progressBar && player->played() > 0) err << '\n';
        err << "sicbo: stopped after " << player->played() << " of " << player->rounds()
            << " rounds: " << player->stopReason() << std::endl;
    }
    if (!unchecked.empty()) err << "sicbo: " << unchecked << std::endl;
    return 1;
}
