// One live table as a server runs it: its clock (the betting window, no more bets, the roll
// and settlement, a few seconds of result, in a loop), the stakes it takes for its open round,
// and the seats of this server's players, to which it pushes every change. The database holds
// the table (server/LiveStore.h); a server that leads the table (server/LiveLink.h) moves it
// on there, and the others follow it from there. Time is handed in, in milliseconds since the
// epoch, so a test plays every step on a clock of its own. Tick runs on one thread; seats
// join, bet and leave from any.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "protocol/LiveChain.h"
#include "protocol/WireNames.h"
#include "server/LiveLink.h"
#include "server/LiveSeats.h"
#include "server/LiveStore.h"

namespace server {

struct LiveTableOptions {
    std::string name = wire::live::default_table;
    std::int64_t windowMs = 15'000;
    std::int64_t closedMs = 2'000;  // no more bets, then the roll
    std::int64_t resultMs = 5'000;
    // A phase that ended this long ago was left by a stopped table: its round is called off.
    std::int64_t voidAfterMs = 30'000;
    std::int64_t chainLength = protocol::live::kChainLength;
    std::int64_t totalsEveryMs = 250;
    // A follower that has heard nothing this long after a phase's end reads the table itself.
    std::int64_t followAfterMs = 1'000;
};

// The table as live_table shows it.
struct LiveView {
    std::string table;
    std::int64_t round = 0;
    LivePhase phase = LivePhase::Betting;
    std::int64_t phaseEnds = 0;
    std::int64_t windowMs = 0;
    std::int64_t players = 0;
    BetList totals{};
    std::string head;     // hex of the round's chain's head
    std::string history;  // the table's latest rolls, as JSON
    std::int64_t voided = 0;  // the round before, when it was called off
};

// A round settled or called off, as live_result shows it to each player.
struct LiveOutcome {
    std::int64_t round = 0;
    bool voided = false;
    Roll dice{};
    std::string seed;  // hex, revealed
    std::string history;
    std::unordered_map<std::string, LivePaid> paid;  // the players who staked, by id
    // live_result as a player who staked nothing is sent it: these around the balance, held
    // once for every such player's frame.
    std::shared_ptr<const std::string> idleBefore, idleAfter;
};

class LiveTable {
public:
    LiveTable(LiveTableOptions options, LiveStore& store, LiveLink& link);

    [[nodiscard]] const std::string& name() const { return options_.name; }
    [[nodiscard]] const LiveTableOptions& options() const { return options_; }

    // Opens the table's row when first called; then leads the table on, or follows it, and
    // sends the totals while the window is open. Throws StorageError when the database fails;
    // the next call tries again.
    void Tick(std::int64_t now);
    // Another server moved the table on: the next Tick reads it.
    void Heard();
    // When, on the table's clock, the next Tick has something to do unless another server is
    // heard from first: the end of the phase, the next totals. On Tick's thread.
    [[nodiscard]] std::int64_t NextStep(std::int64_t now) const;

    // The player's stakes of the round the table is at, and that round. Throws StorageError.
    struct Standing {
        std::int64_t round = 0;
        LiveStakes stakes;
    };
    [[nodiscard]] Standing StakesOf(const PlayerRow& player);
    // Seats `seat`, which is shown every change from then on, and gives the table as it is;
    // none before the table first opened. On the seat's loop.
    [[nodiscard]] std::shared_ptr<const LiveView> Sit(const std::shared_ptr<LiveSeat>& seat);
    void Leave(const LiveSeat* seat);

    struct Answer {
        int errCode = 0;  // 0 accepted, else wire::live_error
        std::string message;
        std::int64_t round = 0;
        LiveStakes now;
    };
    // Throws StorageError.
    [[nodiscard]] Answer Bet(const PlayerRow& player, std::int64_t round, const BetList& add);
    [[nodiscard]] Answer Clear(const PlayerRow& player, std::int64_t round);

    [[nodiscard]] std::shared_ptr<const LiveView> View() const;
    [[nodiscard]] std::size_t seats() const;
    [[nodiscard]] bool leading() const;
    // When the leader last sent a result out, on the table's clock: the start of a roll's way
    // to the players; and how long its settlement took, from reading the stakes to the commit.
    [[nodiscard]] std::int64_t lastRollAt() const;
    [[nodiscard]] std::chrono::microseconds lastSettlement() const;
    [[nodiscard]] LivePhase phase() const;

private:
    void Open(std::int64_t now);
    void Lead(std::int64_t now);
    void Follow(std::int64_t now);
    void SendTotals(std::int64_t now);
    // The table as stored, when it moved on from where this server saw it last.
    void Catch(const LiveTableRow& stored);
    // The table at `row`; its seats are shown the change, with what the round paid once settled.
    void Apply(const LiveTableRow& row, const std::vector<LivePaid>* paid);
    void Move(const LiveTableRow& before, const LiveTableRow& after);
    void Settle(const LiveTableRow& row, std::int64_t now, bool voiding);
    [[nodiscard]] const protocol::live::SeedChain& ChainOf(const LiveTableRow& row);
    [[nodiscard]] std::int64_t Next(std::int64_t ends, std::int64_t now, std::int64_t duration) const;
    [[nodiscard]] std::shared_ptr<LiveView> ViewOf(const LiveTableRow& row);
    // The round and phase the table is at, as a seat's message finds it.
    [[nodiscard]] LiveTableRow At() const;
    [[nodiscard]] Answer Refused(const LiveTableRow& at, const PlayerRow& player, int errCode, std::string message);
    [[nodiscard]] static Answer Closed(const LiveTableRow& at, LiveStakes now);
    // The refusal of a message that names another round than the table's; none for its own.
    [[nodiscard]] std::optional<Answer> OtherRound(const LiveTableRow& at, const PlayerRow& player, std::int64_t round);

    const LiveTableOptions options_;
    LiveStore& store_;
    LiveLink& link_;

    // The ticking thread's own.
    std::optional<LiveTableRow> row_;
    std::optional<protocol::live::SeedChain> chain_;
    bool leading_ = false;
    std::int64_t closedHere_ = 0;  // the round this server closed, while its settlement has not failed
    std::int64_t lastRead_ = 0;
    std::int64_t nextTotals_ = 0;
    std::int64_t totalsRound_ = 0;  // the round lastTotals_ are of
    BetList lastTotals_{};
    std::int64_t lastPlayers_ = -1;

    mutable std::mutex mutex_;
    LiveTableRow at_;  // round and phase, for the seats' bets
    std::shared_ptr<const LiveView> view_;
    LiveSeats seats_;  // pushed to under mutex_, so that a seat joins between two pushes
    bool heard_ = false;
    bool leadingNow_ = false;
    std::int64_t lastRollAt_ = 0;
    std::chrono::microseconds lastSettlement_{0};
};

}  // namespace server
