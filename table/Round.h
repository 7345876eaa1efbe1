// The round at the table, as a plain model: the chips staked per bet type (the spots only
// show them), the undo steps, and the round's phase. It works on the session's money
// through the session's named operations and reaches the server through a RoundChannel;
// whoever shows the table listens to its events. No scene, engine or singleton is in it,
// so a test plays it with a session, a channel and a clock of its own.
//
// A round, top to bottom:
//   Betting    chips are staked (Stake, Rebet, Double, Undo, Clear);
//   Sent       Roll sends the bet; after a second without an answer the table says it waits;
//   Rolling    the channel's answer rolls the dice; DiceSettled ends the roll;
//   Settled    the session takes the server's balance and win; two seconds later the result;
//   Ending     the result is shown; a second later the losing chips are gone, a second more
//              and the table takes bets again.
// A quick round shows the result as the roll settles, the paid spots with it, and takes bets
// again 1.2 s later; at a shared table only these steps shorten, never the table's window.
// A refusal that names the server's balance ends the round at once: its chips stay on the
// table when that balance covers them, else they go back. A lost answer the channel gave up
// on, or a refusal without the balance, turns Sent into Recovering until Resume hands in the
// server's balance. Closed comes before the table first opens.
//
// At a shared table each betting action goes to the channel as it is made, and the table's
// own clock moves the round: its window open is Betting, closed NoMoreBets; its roll comes as
// Played and runs the same steps from Rolling on; the server's word on the stakes and the
// balance is the table's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "table/BetHistory.h"
#include "table/RoundChannel.h"

class KobalLocalDB;

namespace table {

// The time the round's steps are counted in, and how the model is woken for its next step.
class RoundClock {
public:
    using Time = std::chrono::microseconds;
    virtual ~RoundClock() = default;
    [[nodiscard]] virtual Time Now() const = 0;
    // Round::Wake is to be called at this time (or later); a wake with nothing due does nothing.
    virtual void WakeAt(Time at) = 0;
};

enum class RoundPhase { Closed, Betting, Sent, NoMoreBets, Rolling, Settled, Ending, Recovering };

// Why a betting action did nothing.
enum class Refusal {
    LowBalance,  // the balance does not cover it
    NoBet,       // there are no chips to play, clear or double
    OverSpotLimit,   // a spot would hold more than the table takes on one
    OverRoundLimit,  // the table would hold more than it takes in a round
    UnderSpotLimit,  // a spot holds less than the table takes on one
};

// What the table takes, as its server said; 0 where there is no limit.
struct StakeLimits {
    std::int64_t minStake = 0;  // on a spot staked at all
    std::int64_t maxStake = 0;  // on a spot
    std::int64_t maxRoundStake = 0;
    std::int64_t maxPayout = 0;  // what a round may pay back: the server's to hold, shown to the player
};

// The result step's figures.
struct RoundResult {
    std::int64_t winnings = 0;  // what came back
    std::int64_t staked = 0;
    // A notice that waited for the result (the checkable rolls' findings), shown in its place.
    std::optional<std::pair<std::string, std::string>> notice;
    bool late = false;  // the round's answer came only when the server was asked again
    [[nodiscard]] std::int64_t net() const { return winnings - staked; }
};

class RoundEvents {
public:
    virtual ~RoundEvents() = default;
    // The chips on the table changed (a rebet, a double, an undo, a chip refused): show these
    // stakes. A chip a spot took it shows itself.
    virtual void StakesChanged(const std::vector<std::int64_t>& stakes) = 0;
    // Every chip went off the table at once (a clear, a recovered round).
    virtual void TableCleared() = 0;
    // The money changed; followBalance: the chip selection follows the new balance too.
    virtual void MoneyChanged(bool followBalance) = 0;
    virtual void ControlsChanged(const TableControls& controls) = 0;
    virtual void ChipsPlaced() = 0;  // a chip or a double went down: its sound
    virtual void Refused(Refusal why) = 0;
    virtual void PhaseChanged(RoundPhase phase) = 0;
    // The round's answer is slow (true), or has come (false).
    virtual void Waiting(bool waiting) = 0;
    // Roll the dice to these faces, then call DiceSettled.
    virtual void Rolling(const PlayedRound& round) = 0;
    // The server's balance and win are the session's: mark the board, rebuild the record.
    virtual void Settled(const PlayedRound& round, const std::vector<std::int64_t>& stakes) = 0;
    virtual void ResultShown(const RoundResult& result) = 0;
    // The losing chips have left the table: the total bet is what the session says again.
    virtual void ChipsGone() = 0;
    // The round was refused or lost (why, as the player reads it): take the server's state again.
    virtual void Recovering(const std::string& why) = 0;
    // The server's state is the table's again after a lost round.
    virtual void Resumed(const std::string& why) = 0;
    // The server refused the round (why, as the player reads it) and said its balance, which
    // the table holds now: the chips stayed on the table (chipsKept), or went back.
    virtual void RoundRefused(const std::string& why, bool chipsKept) = 0;
    // The round's answer did not come (why, as the player reads it); the server is asked again.
    virtual void AskingAgain(const std::string& why) = 0;
    // A round's end: the table takes bets again, after a played or a recovered round.
    virtual void Ended() = 0;
    // A notice for the strip; during a round it waits for the result step.
    virtual void Notice(const std::string& title, const std::string& text) = 0;
    // A shared table: where it stands (the countdown, everyone's stakes, the players).
    virtual void TableChanged(const SharedTable& table) = 0;
    // A shared table's window opened (seconds: how long it stays open) or closed.
    virtual void BetsOpen(double seconds) = 0;
    virtual void BetsClosed() = 0;
    // A shared table refused a bet: why, in the server's words.
    virtual void BetRefused(const std::string& why) = 0;
};

class Round final : public RoundChannel::Replies {
public:
    Round(KobalLocalDB& session, RoundChannel& channel, RoundClock& clock, RoundEvents& events);
    ~Round() override;
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

    [[nodiscard]] RoundPhase phase() const { return phase_; }
    // Whether the table takes a betting action: it is open and no round is out.
    [[nodiscard]] bool betting() const { return phase_ == RoundPhase::Betting; }
    // From the roll (at a shared table, the window's close) until the result step, or until a
    // lost round is recovered.
    [[nodiscard]] bool open() const;
    [[nodiscard]] bool recovering() const { return phase_ == RoundPhase::Recovering; }
    [[nodiscard]] bool shared() const { return channel_->Shared(); }
    [[nodiscard]] const RoundChannel& channel() const { return *channel_; }
    // A shared table: where it last said it stood; none before its first word, or at the player's own.
    [[nodiscard]] const std::optional<SharedTable>& sharedTable() const { return table_; }
    // Rounds sent so far: a payment answer carries the balance only when none went since it was sent.
    [[nodiscard]] std::uint64_t sent() const { return sent_; }
    // Chips per bet type of the current bet (between rounds, of the last one), and whether
    // the next chip starts a new bet.
    [[nodiscard]] const BetHistory::Chips& chips() const { return history_.chips(); }
    [[nodiscard]] bool isNewBet() const { return history_.isNewBet(); }
    [[nodiscard]] bool canUndo() const { return history_.CanUndo(); }
    [[nodiscard]] const TableControls& controls() const { return controls_; }
    // The chips on the table, entry i for bet type i; all 0 when none are.
    [[nodiscard]] std::vector<std::int64_t> stakes() const;
    // The stakes of the round out (of the last one, between rounds), entry i for bet type i.
    [[nodiscard]] const std::vector<std::int64_t>& roundStakes() const { return sentStakes_; }

    // Rounds go through this channel from the next roll; not while a round is out (false
    // then). Between a shared table and a player's own, the chips on the table go back first.
    bool Use(RoundChannel& channel);

    // The table's limits from now on: a chip, a rebet or a double past them is refused before
    // anything is sent, and so is a roll with a spot under the least.
    void SetLimits(const StakeLimits& limits) { limits_ = limits; }
    [[nodiscard]] const StakeLimits& limits() const { return limits_; }

    // Quick rounds from the next settling on (the player's setting).
    void SetQuick(bool quick) { quick_ = quick; }
    [[nodiscard]] bool quick() const { return quick_; }
    // From the result step until the spots clear their losing chips.
    [[nodiscard]] std::chrono::milliseconds chipsStayAfterResult() const {
        return quick_ ? kQuickChipsStayAfterResult : kChipsStayAfterResult;
    }

    // The table opens at start-up, once the loading panel has closed.
    void Open();
    // The session starts afresh from a login: no chips, no steps, the controls as at the start.
    void Start();

    // Betting. Each does nothing, or says why through Refused, when it does not apply.
    // One chip a spot took: from the balance onto the table. True when it started a new bet.
    // While a round is out it is refused, and the stakes are shown again without it.
    bool Stake(std::int64_t betType, std::int64_t amount);
    void Rebet();
    void Double();
    void Undo();
    // A clear the player asked for: with no chips on the table it asks for a bet.
    void ClearAsked();
    // Every chip back to the balance; the last bet stays for a rebet.
    void Clear();

    // The round.
    void Roll();
    void DiceSettled();
    // The server's balance after a lost round (and, from the login, whether it was played).
    void Resume(std::int64_t serverBalance);
    // Runs the steps that are due.
    void Wake();

    // A notice for the strip, kept for the result step while a round is open.
    void Notice(const std::string& title, const std::string& text);

    // RoundChannel::Replies
    void Played(const PlayedRound& round) override;
    void Refused(const std::string& why, std::optional<std::int64_t> balance) override;
    void Lost(const std::string& why) override;
    void AskingAgain(const std::string& why) override;
    void Table(const SharedTable& table, const std::optional<std::string>& refused) override;
    void ChannelGone() override;

    static constexpr std::chrono::seconds kWaitingAfter{1};  // a slower answer is waited for in view
    static constexpr std::chrono::seconds kResultAfter{2};   // from the settling to the result step
    static constexpr std::chrono::seconds kChipsStayAfterResult{1};  // the spots clear theirs 3 s after the marking
    static constexpr std::chrono::seconds kReleaseAfterResult{2};
    static constexpr std::chrono::milliseconds kQuickChipsStayAfterResult{800};
    static constexpr std::chrono::milliseconds kQuickReleaseAfterResult{1200};

private:
    enum class Step { None, Waiting, Result, ChipsGone, Release };

    // A round is out, from the roll until the table takes bets again.
    [[nodiscard]] bool out() const;
    void SetPhase(RoundPhase phase);
    void SetControls(const TableControls& controls);
    // The next step comes this long after from (a step's own due time, so that a late wake
    // does not delay the steps after it), or after now.
    void Due(Step step, RoundClock::Time after, std::optional<RoundClock::Time> from = std::nullopt);
    // The undo record of a step, with the table as it is before the step changes it.
    [[nodiscard]] BetHistory::Step StepBefore(std::vector<std::int64_t> stakes, std::int32_t chipBefore) const;
    void ShowResult();
    // A shared table's window is open while the last roll's steps still run: they end now.
    void CatchUp();
    // After a round's end, or on joining: the phase a shared table's window says.
    void FollowTable();
    void Recover(const std::string& why);
    // Why `stakes` on the table would be past the limits, if they would.
    [[nodiscard]] std::optional<Refusal> PastLimits(const std::vector<std::int64_t>& stakes) const;
    // The round is over without being played: the table takes bets again, as it stands.
    void BackToBetting(const TableControls& controls);

    KobalLocalDB& session_;
    RoundChannel& home_;  // the channel it was made with
    RoundChannel* channel_;
    RoundClock& clock_;
    RoundEvents& events_;
    BetHistory history_;
    RoundPhase phase_ = RoundPhase::Closed;
    TableControls controls_;
    std::uint64_t sent_ = 0;
    Step next_ = Step::None;  // the round's next timed step, and when it is due
    RoundClock::Time due_{0};
    std::optional<PlayedRound> played_;
    std::vector<std::int64_t> sentStakes_;
    std::string recoveryWhy_;
    std::optional<std::pair<std::string, std::string>> notice_;  // waiting for the result step
    std::optional<SharedTable> table_;  // where a shared table last stood
    StakeLimits limits_;
    bool quick_ = false;
};

}  // namespace table
