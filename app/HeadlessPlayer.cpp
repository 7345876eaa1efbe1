/*
 * Plays a set number of rounds at a table without a window and turns the outcome into a summary,
 * an optional report and an exit status. RunHeadless attaches a HeadlessPlayer to the engine and
 * calls StepHeadless in a loop; the player's Update then alternates between placing chips with a
 * roll and waiting for the table. The callbacks hooked up in Start fill the current round and
 * raise the answered and ended flags, which Update reads on a later frame to settle the score. The
 * player finishes only through Stop, where an empty reason means that every round was played, and
 * the exit status depends on that.
 */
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
#include "rules/Chips.h"
#include "table/Constants.h"
#include "table/FairPlay.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

namespace {

// Largest chips first: the fewest taps for an amount.
std::vector<std::int32_t> ChipsFor(std::int64_t amount) {
    // Greedy: each chip kind is used as often as it fits before the next lower one. If the chips
    // were worth 5 and 1, 12 would give 5, 5, 1, 1. What is left below the smallest chip is
    // dropped, and zero gives no chips; the TotalBet check in PlaceChips is there to notice a
    // shortfall.
    std::vector<std::int32_t> chips;
    for (std::int32_t kind = rules::kChipKinds; kind >= 1; --kind) {
        const std::int64_t value = rules::ChipValue(kind);
        for (; amount >= value; amount -= value) chips.push_back(kind);
    }
    return chips;
}

// %g drops trailing zeros, so 60 reads "60 s" and 0.5 reads "0.5 s".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// Every value is a number, so nothing needs escaping. The object stays on one line without a line
// end, which the caller adds.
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

// The carriage return redraws the bar over the previous one. done must not exceed total, or the
// width of the dotted part would go negative.
void Progress(std::ostream& err, int done, int total) {
    constexpr int kWidth = 30;
    // Integer division rounds down: 7 of 20 rounds gives 210 / 20, so 10 of the 30 marks. A total
    // of zero draws an empty bar instead of dividing by zero.
    int filled = total > 0 ? done * kWidth / total : 0;
    err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << done << '/'
        << total;
    // Only a full bar ends its line. After a run that stops early, RunHeadless writes the missing
    // line end itself.
    if (done >= total) err << '\n';
    err.flush();
}

}  // namespace

void StepHeadless(engine::Engine& engine, const KobalSystem* table, HeadlessPace& pace) {
    constexpr engine::Ticks kFrame = 16'667;
    engine.SetDisplay(engine::Engine::Display::None);
    engine.Step();
    // Checked before the idle time is asked for: while an answer is on its way, time must not jump
    // ahead of it.
    if (table != nullptr && table->awaitingAnswer()) {
        pace.AwaitAnswer();
        return;
    }
    // No idle time, or none left, still passes one kFrame, so time moves on after each such frame.
    // Longer idle times are cut: 3,000,000 ticks become 1,000,000, while 500 stay 500.
    std::optional<engine::Ticks> idle = engine.IdleTime(engine::Engine::Display::None);
    const engine::Ticks ticks = idle && *idle > 0 ? std::min(*idle, engine::Ticks{1'000'000}) : kFrame;
    if (table != nullptr && table->round().shared()) {
        pace.Wait(ticks);
    } else {
        pace.Idle(ticks);
    }
}

// The table is kept as a handle and tested for null before use, so the player can report a table
// that has gone instead of reaching into it.
HeadlessPlayer::HeadlessPlayer(KobalSystem& table, std::vector<Stake> stakes, int rounds, HeadlessLimits limits)
    : table_(engine::MakeHandle(table)), stakes_(std::move(stakes)), rounds_(rounds), limits_(limits) {}

void HeadlessPlayer::Start() {
    KobalSystem* table = table_.get();
    if (table == nullptr) {
        Stop("no table in the scene");
        return;
    }
    // The callbacks live in the table and may be called after the player is gone. They capture a
    // handle instead of this and do nothing once it yields null.
    engine::Handle<HeadlessPlayer> self = engine::MakeHandle(this);
    table->onRoundPlayed = [self](const table::PlayedRound& played) {
        HeadlessPlayer* player = self.get();
        if (player == nullptr) return;
        player->answered_ = true;
        // Only the answer's fields are written here; the stake was already entered by Update
        // before the roll.
        Round& round = player->current_;
        round.dice = played.dice;
        round.won = played.winnings;
        round.balance = played.balance;
        // The result names every type the roll won, staked or not.
        for (const table::PlayedRound::Win& win : played.wins) {
            // perBet_ has entries only for types that were staked, so a win on another type is
            // skipped. The sums are added to, so a type listed more than once counts in full.
            auto bet = player->perBet_.find(static_cast<std::int32_t>(win.betType));
            if (bet == player->perBet_.end()) continue;
            bet->second.won += win.winnings;
            round.wonPerBet[bet->first] += win.winnings;
        }
    };
    // Ended is kept apart from answered because a round can also end without an answer; Update
    // tells the two cases apart by the pair of flags.
    table->onRoundEnded = [self] {
        if (HeadlessPlayer* player = self.get()) player->ended_ = true;
    };
    // Each answer that did not come counts, whether the table asks for it again or gives up.
    table->onAskedAgain = [self] {
        // The result can be ignored here: when this loss was one too many, done_ is already set
        // and the next Update returns at once.
        if (HeadlessPlayer* player = self.get()) player->AnswerLost();
    };
    table->onNotice = [self](const std::string& title, const std::string& text) {
        HeadlessPlayer* player = self.get();
        // A notice without a title leaves the last one in place, so a cleared strip does not wipe
        // out the explanation for a later stop.
        if (player == nullptr || title.empty()) return;
        player->lastNotice_ = text.empty() ? title : title + ": " + text;
        // The text ends up inside the stop reason, which is printed as a single line.
        std::replace(player->lastNotice_.begin(), player->lastNotice_.end(), '\n', ' ');
    };
    waitingSince_ = engine().time().realtimeSinceStartup();
}

// An empty reason marks a complete run. A later call would overwrite the reason, so callers make
// sure that done_ is not yet set.
void HeadlessPlayer::Stop(std::string reason) {
    done_ = true;
    stopReason_ = std::move(reason);
}

bool HeadlessPlayer::AnswerLost() {
    // done_ is tested first, so a finished run counts no more losses. With a limit of 3, the first
    // two losses return false and the third gives up with "3 answers in a row were lost"; a played
    // round sets the count back to zero.
    if (done_ || ++lostInARow_ < limits_.lostRoundsInARow) return false;
    GiveUp(std::to_string(lostInARow_) + (lostInARow_ == 1 ? " answer was" : " answers in a row were") + " lost");
    return true;
}

void HeadlessPlayer::GiveUp(const std::string& why) {
    Stop(lastNotice_.empty() ? why : why + "; the table said \"" + lastNotice_ + "\"");
}

// Has no effect on a player that has finished, so its own reason, even the empty one of a complete
// run, survives. RunHeadless can therefore call it after every run.
void HeadlessPlayer::Interrupt(const std::string& why) {
    if (!done_) GiveUp(why);
}

// Taps the whole bet onto the table. When it returns false it has already called Stop with the
// reason, so the caller only has to leave.
bool HeadlessPlayer::PlaceChips(KobalSystem& table) {
    const KobalLocalDB& session = table.session();
    std::int64_t total = 0;
    for (const Stake& stake : stakes_) total += stake.amount;
    // The whole bet is checked against the balance before the first tap, so a balance that is too
    // small leaves no half-placed bet behind.
    if (session.TotalBalance() < total) {
        Stop("the balance of " + platform::MoneyText(session.TotalBalance()) + " does not cover the bet of " +
             platform::MoneyText(total));
        return false;
    }
    for (const Stake& stake : stakes_) {
        for (std::int32_t kind : ChipsFor(stake.amount)) {
            table.OnClickChip(kind);
            // BetType is compared with the chip kind here, not with a spot. Without this check, a
            // pick that did not take effect would place chips of another value.
            if (session.BetType != kind) {
                Stop("the chip of " + platform::MoneyText(KobalLocalDB::Bet(kind)) + " could not be picked");
                return false;
            }
            table.OnClickSlot(stake.betType);
        }
    }
    // The last check before the roll: it catches taps that placed nothing, chips that already lay
    // there and stakes that the chips cannot make up exactly.
    if (session.TotalBet() != total) {
        Stop("the chips on the table do not add up to the bet");
        return false;
    }
    return true;
}

void HeadlessPlayer::Update() {
    if (done_) return;
    KobalSystem* table = table_.get();
    const double now = engine().time().realtimeSinceStartup();
    // The first sight of the open table restarts the clock, so the time it took to open does not
    // count against what follows. The flag also chooses the wording when the player gives up.
    if (table != nullptr && table->tableOpen() && !tableSeenOpen_) {
        tableSeenOpen_ = true;
        waitingSince_ = now;
    }
    const bool waiting = state_ == State::Rolled && !ended_;
    // Both conditions are needed after a roll: the table must have ended the round and must take
    // bets again. Until then, each frame only compares the waiting time with the limit.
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
        // Only an answered round counts as played. A lost one is followed by another bet, so the
        // run goes on until enough rounds were answered or too many were lost in a row.
        if (answered_) {
            ++played_;
            lostInARow_ = 0;
            // What the table said before a played round must not be quoted as the cause of a later
            // stop.
            lastNotice_.clear();
            current_.number = played_;
            staked_ += current_.staked;
            won_ += current_.won;
            // Stakes on the same type are joined before the ratio is taken. Stakes of 10 and 20 on
            // one type that wins 60 give 60 / 30 = 2 and add 4 to the squares; taken singly, they
            // would give other ratios. A type that won nothing reads as 0.
            std::map<std::int32_t, std::int64_t> stakedPerBet;
            for (const Stake& stake : stakes_) stakedPerBet[stake.betType] += stake.amount;
            for (const auto& [type, staked] : stakedPerBet) {
                const double ratio = static_cast<double>(current_.wonPerBet[type]) / static_cast<double>(staked);
                perBet_[type].returnSquares += ratio * ratio;
            }
            if (onRound) onRound(current_);
        } else if (AnswerLost()) {
            return;
        }
        if (played_ >= rounds_) {
            Stop("");
            return;
        }
    }

    if (!PlaceChips(*table)) return;
    // The round and its flags are reset before the roll button is tapped, so an answer that
    // arrives during the tap itself is not wiped out.
    current_ = Round{};
    for (const Stake& stake : stakes_) {
        current_.staked += stake.amount;
        // This also creates the entry that the onRoundPlayed callback looks for when it credits a
        // win.
        perBet_[stake.betType].staked += stake.amount;
    }
    answered_ = false;
    ended_ = false;
    table->OnClickRoll();
    state_ = State::Rolled;
    waitingSince_ = now;
}

std::vector<std::string> HeadlessPlayer::Summary(std::int64_t balance) const {
    // Gives a dash when nothing was staked, which avoids a division by zero; 95 won on 100 staked
    // reads "95.0%".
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

int RunHeadless(engine::Engine& engine, KobalSystem* table, const Options& options, HeadlessPace& pace,
                std::ostream& out, std::ostream& err, bool progressBar) {
    if (options.rounds && table == nullptr) {
        err << "sicbo: there is no table to play" << std::endl;
        return 1;
    }
    HeadlessPlayer* player = nullptr;
    std::vector<std::int64_t> balances;  // for the report: before the first round, then after each
    if (options.rounds) {
        HeadlessLimits limits;
        if (options.lostRounds) limits.lostRoundsInARow = *options.lostRounds;
        if (options.giveUpSeconds) limits.giveUpSeconds = *options.giveUpSeconds;
        player = &engine.CreateObject("HeadlessPlayer")
                      .AddComponent<HeadlessPlayer>(*table, options.bets, *options.rounds, limits);
        // The callback refers to locals of this function. It cannot fire after the return, because
        // the player is done by then and Update leaves at once.
        player->onRound = [&options, &out, &err, &balances, progressBar](const HeadlessPlayer::Round& round) {
            if (options.json) out << RoundJson(round) << std::endl;
            if (options.report) {
                // The starting balance is worked back from the first round: with 1005 after it, 20
                // won and 10 staked, it was 995.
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
    auto step = [&engine, table, &pace] { StepHeadless(engine, table, pace); };
    while (!engine.quitRequested() && !(player != nullptr && player->done()) &&
           engine.time().realtimeSinceStartup() < seconds) {
        step();
    }
    if (player == nullptr) {
        out << "sicbo " << engine::Application::version() << ": the table ran "
            << engine.time().frameCount() << " frames headless and closed cleanly" << std::endl;
        return 0;
    }
    // Taken before the seed is revealed, so the report's running time leaves out that wait.
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - started;
    player->Interrupt(engine.quitRequested() ? "the table closed" : "--seconds ran out");
    for (const std::string& line : player->Summary(table->session().TotalBalance()))
        out << line << '\n';
    // The rounds played, checked: the server reveals its seed and each kept roll is derived again.
    std::string unchecked;
    // This is the wording for the report. Its counterpart unchecked stays empty unless the check
    // failed, and turns the exit status to 1 when it is set.
    std::string diceChecked;
    if (const table::SharedRolls* live = table->SharedRolls()) {
        // A live table's rolls were each checked as they came, against the chain it committed to.
        if (!live->mismatch.empty()) {
            diceChecked = live->mismatch;
            unchecked = "the rolls do not check out: " + live->mismatch;
        } else {
            diceChecked = std::to_string(live->checked) + " of the live table's rolls checked against its seed chain" +
                          (live->head.empty() ? std::string() : " (head " + live->head + ")");
        }
        out << "fair: " << diceChecked << '\n';
    } else if (table->Fair().active()) {
        table::FairPlay& fair = table->Fair();
        // The reveal is asked for only after a complete run in which no mismatch has shown up yet.
        if (player->stopReason().empty() && !fair.Status().mismatch) {
            fair.OnClickNewSeed();
            const double until = engine.time().realtimeSinceStartup() + options.giveUpSeconds.value_or(60);
            // Frames must go on while the reveal is busy; the deadline and a quit request keep the
            // loop from running forever.
            while (fair.Status().busy && !engine.quitRequested() && engine.time().realtimeSinceStartup() < until) {
                step();
            }
        }
        const table::FairStatus& status = fair.Status();
        // Busy is tested first: after the loop it means that the wait was cut off, and the verdict
        // is not used.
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
        // Here unchecked stays empty, so a server without a seed does not make the run fail.
        diceChecked = "the server names no seed; its rolls cannot be checked";
        out << "fair: " << diceChecked << '\n';
    }
    if (options.report) {
        // The pay table the server sent at start-up.
        std::vector<std::int64_t> multipliers(Constants::Max, 0);
        // Held in the 32-bit range, as the board holds them.
        const std::vector<std::int64_t>& payouts = table->payouts();
        // Copies only as far as both lists reach; types without a payout keep 0.
        for (std::size_t i = 0; i < payouts.size() && i < multipliers.size(); ++i) {
            multipliers[i] = std::clamp<std::int64_t>(payouts[i], 0, std::numeric_limits<std::int32_t>::max());
        }
        ReportFigures figures = MakeReportFigures(*player, std::move(balances), multipliers, ran.count());
        figures.diceChecked = diceChecked;
        std::ofstream file(*options.report, std::ios::binary | std::ios::trunc);
        file << ReportHtml(figures);
        // Closed before the stream is tested, because buffered data may be written only now and a
        // failure would otherwise go unnoticed.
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
        // The bar of an unfinished run left its line open; this keeps the message off that line.
        if (progressBar && player->played() > 0) err << '\n';
        err << "sicbo: stopped after " << player->played() << " of " << player->rounds()
            << " rounds: " << player->stopReason() << std::endl;
    }
    if (!unchecked.empty()) err << "sicbo: " << unchecked << std::endl;
    return 1;
}
