// A player without a window: once the table is open it places the chips of every round by
// taps on the chip buttons and the spots, taps the roll button, waits for the round to end
// and keeps the score. It plays through the table it is handed, as a person would, and
// learns what happened from the table's events, never from its widgets.
//
// It gives up, with the reason and what the table last said, when the table does not open
// or a round does not end within its limit, or when too many rounds in a row are lost.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "app/Options.h"
#include "engine/Clock.h"
#include "engine/Component.h"

namespace engine {
class Engine;
}

class KobalSystem;

struct HeadlessLimits {
    int lostRoundsInARow = 3;
    double giveUpSeconds = 60;  // real time for the table to open, or for a round to end
};

class HeadlessPlayer : public engine::Component {
public:
    struct Round {
        int number = 0;
        std::vector<std::int64_t> dice;
        std::int64_t staked = 0;
        std::int64_t won = 0;
        std::int64_t balance = 0;
        std::map<std::int32_t, std::int64_t> wonPerBet;  // of the staked types
    };
    struct PerBet {
        std::int64_t staked = 0;
        std::int64_t won = 0;
        double returnSquares = 0;  // the sum over rounds of (won / staked)^2, for the spread
    };

    HeadlessPlayer(KobalSystem& table, std::vector<Stake> stakes, int rounds, HeadlessLimits limits = {});

    // The run ends before the player is done (the table quit, the time ran out).
    void Interrupt(const std::string& why);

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
    // Stops with the reason and what the strip or the loading panel last said.
    void GiveUp(const std::string& why);
    // One more answer lost in a row; true when that was one too many and the run is given up.
    bool AnswerLost();
    bool PlaceChips(KobalSystem& table);

    engine::Handle<KobalSystem> table_;
    std::vector<Stake> stakes_;
    int rounds_;
    HeadlessLimits limits_;
    State state_ = State::Betting;
    int played_ = 0;
    int lostInARow_ = 0;
    // Real time of the last step: the table opened, a roll, a round's end.
    double waitingSince_ = 0;
    bool tableSeenOpen_ = false;
    std::string lastNotice_;  // what the table last said, for a reason to give up
    bool done_ = false;
    bool answered_ = false;  // the current round's answer was played
    bool ended_ = false;     // the table has ended the current round, played or recovered
    std::string stopReason_;
    std::int64_t staked_ = 0;
    std::int64_t won_ = 0;
    std::map<std::int32_t, PerBet> perBet_;
    Round current_;
};

// How a headless run lets time pass between its frames.
class HeadlessPace {
public:
    virtual ~HeadlessPace() = default;
    // An answer of the game server is awaited: give it a moment to arrive.
    virtual void AwaitAnswer() = 0;
    // Nothing is due for this long: time may jump ahead.
    virtual void Idle(engine::Ticks ticks) = 0;
    // The table keeps another's time (a live table's window and roll are the server's): let
    // up to this much real time pass, less when work for the main thread arrives.
    virtual void Wait(engine::Ticks ticks) = 0;
};

// One frame of a headless run, then as much time as the pace lets pass before the next;
// while the table awaits an answer, the pace gives it a moment to arrive, and at a live
// table time passes as it does for the server.
void StepHeadless(engine::Engine& engine, const KobalSystem* table, HeadlessPace& pace);

// Runs the table of options headless until the player is done, the table quits or --seconds
// run out; prints the rounds and the summary to out and why fewer rounds were played than
// asked to err. Returns the exit status: 0 only when every round asked for was played.
int RunHeadless(engine::Engine& engine, KobalSystem* table, const Options& options, HeadlessPace& pace,
                std::ostream& out, std::ostream& err, bool progressBar);
