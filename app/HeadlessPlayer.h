// A player without a window: once the table is open it places the chips of every round by
// taps on the chip buttons and the spots, taps the roll button, waits for the round to end
// and keeps the score. It plays through the real controller, as a person would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Options.h"
#include "engine/Component.h"

class HeadlessPlayer : public engine::Component {
public:
    struct Round {
        int number = 0;
        std::vector<std::int64_t> dice;
        std::int64_t staked = 0;
        std::int64_t won = 0;
        std::int64_t balance = 0;
    };
    struct PerBet {
        std::int64_t staked = 0;
        std::int64_t won = 0;
    };

    HeadlessPlayer(std::vector<Stake> stakes, int rounds) : stakes_(std::move(stakes)), rounds_(rounds) {}

    [[nodiscard]] bool done() const { return done_; }
    [[nodiscard]] const std::string& stopReason() const { return stopReason_; }
    [[nodiscard]] int played() const { return played_; }
    [[nodiscard]] int rounds() const { return rounds_; }
    [[nodiscard]] std::int64_t staked() const { return staked_; }
    [[nodiscard]] std::int64_t won() const { return won_; }
    [[nodiscard]] const std::map<std::int32_t, PerBet>& perBet() const { return perBet_; }
    // The closing summary, as lines of text.
    [[nodiscard]] std::vector<std::string> Summary(std::int64_t balance) const;

    std::function<void(const Round&)> onRound;

protected:
    void Start() override;
    void Update() override;

private:
    enum class State { Betting, Rolled };
    void Stop(std::string reason);
    bool PlaceChips();

    std::vector<Stake> stakes_;
    int rounds_;
    State state_ = State::Betting;
    int played_ = 0;
    bool done_ = false;
    bool answered_ = false;  // the current round's answer was played
    std::string stopReason_;
    std::int64_t staked_ = 0;
    std::int64_t won_ = 0;
    std::map<std::int32_t, PerBet> perBet_;
    Round current_;
};
