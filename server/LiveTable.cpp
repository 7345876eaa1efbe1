/*
 * Runs one dice table as a state machine over a stored row: Betting, Closed, then Settled or
 * Voided, then the next round's Betting. Tick drives it, and both the leader's path (Lead, Move,
 * Settle) and the follower's (Follow, Catch) lead to Apply, which builds a view and pushes it to
 * the seats. A change of phase goes to the store first and to memory after, so a server that loses
 * the race for a row reads back what won. The ticking thread works on row_ without a lock, while
 * other threads see the copies at_ and view_ under mutex_.
 */
#include "server/LiveTable.h"

#include <algorithm>
#include <utility>

#include "platform/Crypto.h"
#include "protocol/FairDice.h"
#include "protocol/WireNames.h"
#include "rules/Chips.h"
#include "server/LiveMessages.h"

namespace server {

namespace {

namespace live = protocol::live;
namespace fair = protocol::fair;

// A step this late starts its next phase from now, not from when it was due.
constexpr std::int64_t kLateMs = 1'000;

std::string RoundText(std::int64_t round) { return "round " + std::to_string(round); }

}  // namespace

// Reads nothing yet: the row is opened by the first Tick. The store and the link are held by
// reference, so both must outlive the table.
LiveTable::LiveTable(LiveTableOptions options, LiveStore& store, LiveLink& link)
    : options_(std::move(options)), store_(store), link_(link) {}

void LiveTable::Tick(std::int64_t now) {
    // If Open throws before the row is applied, row_ stays empty and the next Tick opens again.
    // The steps below rely on row_ being set.
    if (!row_) Open(now);
    const bool leads = link_.Leads(options_.name);
    if (leads && !leading_) {
        // Taken over: on from where the last leader left the table.
        Catch(store_.ReadLiveTable(*row_));
        // Set only once the read has succeeded: if it throws, the next Tick still sees a takeover
        // and reads again before it leads.
        leading_ = true;
    } else if (!leads) {
        leading_ = false;
    }
    {
        // leading_ belongs to the ticking thread, so other threads are given this copy.
        std::lock_guard lock(mutex_);
        leadingNow_ = leading_;
    }
    if (leading_) {
        Lead(now);
    } else {
        Follow(now);
    }
    SendTotals(now);
}

void LiveTable::Heard() {
    std::lock_guard lock(mutex_);
    heard_ = true;
}

void LiveTable::Open(std::int64_t now) {
    const LiveTableRow fresh{.name = options_.name,
                             .round = 1,
                             .phase = LivePhase::Betting,
                             .phaseEnds = now + options_.windowMs,
                             .chainTail = fair::NewServerSeed()};
    // The row that comes back is applied, not the fresh one: the table may already be stored, at a
    // later round.
    const LiveTableRow stored = store_.OpenLiveTable(fresh);
    lastRead_ = now;
    std::vector<LivePaid> paid;
    // A server that starts while a result is showing needs the payouts for its seats. In the other
    // phases the list stays empty and Apply ignores it.
    if (stored.phase == LivePhase::Settled || stored.phase == LivePhase::Voided) paid = store_.RoundResults(stored);
    Apply(stored, &paid);
}

void LiveTable::Catch(const LiveTableRow& stored) {
    // The same place was applied before, and applying it again would push it to the seats twice.
    // The tail counts too, since the view's head is made from it.
    if (row_ && stored.SamePlace(*row_) && stored.chainTail == row_->chainTail) return;
    if (stored.phase == LivePhase::Settled || stored.phase == LivePhase::Voided) {
        const std::vector<LivePaid> paid = store_.RoundResults(stored);
        return Apply(stored, &paid);
    }
    Apply(stored, nullptr);
}

void LiveTable::Follow(std::int64_t now) {
    bool heard = false;
    {
        std::lock_guard lock(mutex_);
        // Read and cleared under one lock, so a Heard that comes just after is kept for the next
        // Tick.
        heard = std::exchange(heard_, false);
    }
    // Both the phase's end and the last read must be followAfterMs ago. With the default 1,000 and
    // a phase ending at 20,000, the first read is at 21,000; if the row has not moved, the next is
    // at 22,000 and not on every Tick.
    const bool overdue = now >= row_->phaseEnds + options_.followAfterMs && now >= lastRead_ + options_.followAfterMs;
    if (!heard && !overdue) return;
    lastRead_ = now;
    Catch(store_.ReadLiveTable(*row_));
}

std::int64_t LiveTable::Next(std::int64_t ends, std::int64_t now, std::int64_t duration) const {
    // For a phase due at 10,000 and lasting 2,000, a step at 10,400 gives 12,000, so small delays
    // do not add up. A step at 11,500 gives 13,500, so that players still get the full time.
    return (now - ends > kLateMs ? now : ends) + duration;
}

void LiveTable::Lead(std::int64_t now) {
    // A copy, because Apply replaces row_ while Move and Settle still use the row they were given.
    const LiveTableRow row = *row_;
    if (now < row.phaseEnds) return;
    // Left that long, the table was stopped: its round is called off, not rolled.
    const bool stopped = now - row.phaseEnds > options_.voidAfterMs;
    switch (row.phase) {
        case LivePhase::Betting: {
            LiveTableRow after = row;
            after.phase = LivePhase::Closed;
            // A stopped table keeps its old end. With the default limit of 30,000, a window that
            // ended at 100,000 and is found at 140,000 closes with 100,000 still in place, so the
            // next Tick finds Closed just as late and voids the round. A new time here would have
            // it rolled.
            after.phaseEnds = stopped ? row.phaseEnds : Next(row.phaseEnds, now, options_.closedMs);
            return Move(row, after);
        }
        case LivePhase::Closed:
            return Settle(row, now, stopped);
        case LivePhase::Settled:
        case LivePhase::Voided: {
            LiveTableRow after = row;
            after.round = row.round + 1;
            after.phase = LivePhase::Betting;
            after.phaseEnds = Next(row.phaseEnds, now, options_.windowMs);
            // A chain covers a limited run of rounds. When the next round falls in another chain,
            // its new tail is stored in the same move that opens the round, so followers get both
            // at once.
            if (live::PlaceOf(after.round, options_.chainLength).chain != live::PlaceOf(row.round, options_.chainLength).chain) {
                after.chainTail = fair::NewServerSeed();
            }
            return Move(row, after);
        }
    }
}

void LiveTable::Move(const LiveTableRow& before, const LiveTableRow& after) {
    // Refused when the stored row is no longer the one expected here. Nothing is announced then,
    // and the table goes on from what is stored.
    if (!store_.MoveLiveTable(before, after)) return Catch(store_.ReadLiveTable(before));
    if (after.phase == LivePhase::Closed) closedHere_ = after.round;
    // The other servers read the table while this one pushes it.
    link_.Announce(options_.name);
    Apply(after, nullptr);
}

void LiveTable::Settle(const LiveTableRow& row, std::int64_t now, bool voiding) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<PlayerStakes> stakes = store_.RoundStakes(row);
    // The dice follow from the chain's tail, the table's name and the round's index in the chain.
    // Apply works them out again from the same three, so they must not depend on anything else.
    const Roll dice = ChainOf(row).Dice(options_.name, live::PlaceOf(row.round, options_.chainLength).index);
    std::vector<LivePayout> payouts;
    payouts.reserve(stakes.size());
    for (const PlayerStakes& player : stakes) {
        LivePayout payout{.player = player.player, .userId = player.userId, .stakes = player.stakes};
        for (const std::int64_t amount : player.stakes) payout.totalBet += amount;
        // A round called off returns what was staked: entries of 100 and 50 pay 150, whatever the
        // dice. The server:: is needed because this method hides the free function of the same
        // name.
        payout.paid = voiding ? payout.totalBet : server::Settle(player.stakes, dice, MacauPayTable()).totalWinnings;
        payouts.push_back(std::move(payout));
    }
    LiveTableRow after = row;
    after.phase = voiding ? LivePhase::Voided : LivePhase::Settled;
    // A voided round is long past its due time, so its result is shown for a full resultMs from
    // now.
    after.phaseEnds = voiding ? now + options_.resultMs : Next(row.phaseEnds, now, options_.resultMs);
    if (!voiding) {
        // The oldest roll makes way, which keeps the record within kRecordLength. A voided round
        // adds no roll.
        if (after.record.size() >= kRecordLength) after.record.erase(after.record.begin());
        after.record.push_back(dice);
    }
    std::optional<std::vector<LivePaid>> paid;
    try {
        paid = store_.SettleRound(row, after, payouts);
    } catch (...) {
        // Rounds start at 1, so 0 matches none: the next attempt at this round takes its results
        // from the ledger below.
        closedHere_ = 0;
        throw;
    }
    if (!paid) return Catch(store_.ReadLiveTable(row));
    // A round this server did not close, or whose settlement failed before, may have been paid
    // in part already (a file of SQLite's set at a time): the ledger says what every player got.
    if (closedHere_ != row.round) paid = store_.RoundResults(after);
    {
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        std::lock_guard lock(mutex_);
        lastSettlement_ = took;
        // The tick's clock stood still during the settlement, so the time measured is added in
        // whole milliseconds: 12,345 microseconds add 12.
        lastRollAt_ = now + took.count() / 1000;
    }
    link_.Announce(options_.name);
    Apply(after, &*paid);
}

const live::SeedChain& LiveTable::ChainOf(const LiveTableRow& row) {
    // The chain is kept between calls and built again only when the tail differs. The reference
    // returned points into chain_, so it must not be used after a call for a row with another
    // tail.
    if (!chain_ || chain_->tail() != row.chainTail) chain_.emplace(row.chainTail, options_.chainLength);
    return *chain_;
}

std::shared_ptr<LiveView> LiveTable::ViewOf(const LiveTableRow& row) {
    auto view = std::make_shared<LiveView>();
    view->table = options_.name;
    view->round = row.round;
    view->phase = row.phase;
    view->phaseEnds = row.phaseEnds;
    view->windowMs = options_.windowMs;
    view->players = link_.Players(options_.name, static_cast<std::int64_t>(seats()));
    // The stakes of a settled round are gone from the database; its totals are those last read.
    if (row.phase == LivePhase::Betting || row.phase == LivePhase::Closed) {
        lastTotals_ = store_.Totals(row);
        totalsRound_ = row.round;
    }
    // Totals are shown only with their own round. A server that first sees a round once it is
    // settled has none for it and leaves them at zero.
    if (totalsRound_ == row.round) view->totals = lastTotals_;
    view->head = ChainOf(row).Head();
    view->history = HistoryJson(row.record);
    return view;
}

// Database reads and the building of the view come before row_ is set and before the lock is
// taken: a failure there leaves the table where it was, and bets do not wait on the database.
void LiveTable::Apply(const LiveTableRow& row, const std::vector<LivePaid>* paid) {
    const std::optional<LiveTableRow> before = row_;
    const std::shared_ptr<LiveView> view = ViewOf(row);
    lastPlayers_ = view->players;
    if (row.phase == LivePhase::Voided) view->voided = row.round;
    // The notice stays through the next window: with round 7 voided, the Betting view of round 8
    // still carries 7. It depends on this server having seen round 7 as Voided.
    if (row.phase == LivePhase::Betting && before && before->phase == LivePhase::Voided && before->round + 1 == row.round) {
        view->voided = before->round;
    }
    std::shared_ptr<LiveOutcome> outcome;
    if (paid != nullptr && (row.phase == LivePhase::Settled || row.phase == LivePhase::Voided)) {
        outcome = std::make_shared<LiveOutcome>();
        outcome->round = row.round;
        outcome->voided = row.phase == LivePhase::Voided;
        const std::int64_t index = live::PlaceOf(row.round, options_.chainLength).index;
        const live::SeedChain& chain = ChainOf(row);
        if (!outcome->voided) outcome->dice = chain.Dice(options_.name, index);
        outcome->seed = platform::HexText(platform::AsBytes(chain.Seed(index)));
        outcome->history = view->history;
        for (const LivePaid& player : *paid) outcome->paid.emplace(player.userId, player);
        SplitIdleResult(*outcome);
    }
    row_ = row;
    // The row, the view and the push change under one lock, so a seat that joins gets either the
    // old view and then this push, or the new view.
    std::lock_guard lock(mutex_);
    at_ = row;
    view_ = view;
    seats_.Show(view, std::move(outcome));
}

void LiveTable::SendTotals(std::int64_t now) {
    if (row_->phase != LivePhase::Betting || now < nextTotals_) return;
    // Set before the reads below, so a failure also waits a full totalsEveryMs before the next
    // try.
    nextTotals_ = now + options_.totalsEveryMs;
    const auto here = static_cast<std::int64_t>(seats());
    // Asked even with no seats here, so that the link is still given this server's count, zero
    // included.
    const std::int64_t players = link_.Players(options_.name, here);
    if (here == 0) return;  // no one to tell
    const BetList totals = store_.Totals(*row_);
    // Totals go out only if the round, the stakes or the number of players changed since they were
    // last shown.
    if (totalsRound_ == row_->round && totals == lastTotals_ && players == lastPlayers_) return;
    lastTotals_ = totals;
    totalsRound_ = row_->round;
    lastPlayers_ = players;
    const auto message = std::make_shared<const std::string>(TotalsMessage(row_->round, players, totals));
    std::lock_guard lock(mutex_);
    // Views already handed out are shared between threads, so a changed copy takes the place of
    // the old one, which is never written to.
    auto view = std::make_shared<LiveView>(*view_);
    view->totals = totals;
    view->players = players;
    view_ = std::move(view);
    seats_.ShowTotals(message);
}

std::int64_t LiveTable::NextStep(std::int64_t now) const {
    if (!row_) return now;
    // A follower is due followAfterMs later than a leader, which leaves time for the leader's word
    // to arrive. With an end at 20,000 and the default wait, that is 21,000, or the next totals if
    // the window is open and they come sooner.
    std::int64_t next = row_->phaseEnds + (leading_ ? 0 : options_.followAfterMs);
    if (row_->phase == LivePhase::Betting) next = std::min(next, nextTotals_);
    return next;
}

LiveTable::Standing LiveTable::StakesOf(const PlayerRow& player) {
    // One copy of the row serves both values, so the round given is the one the stakes were read
    // for.
    const LiveTableRow at = At();
    return {at.round, store_.StakesOf(at, player)};
}

std::shared_ptr<const LiveView> LiveTable::Sit(const std::shared_ptr<LiveSeat>& seat) {
    std::lock_guard lock(mutex_);
    // Before the table has opened the seat is not added, so the caller has to sit again later.
    if (!view_) return nullptr;
    seats_.Add(seat);
    return view_;
}

void LiveTable::Leave(const LiveSeat* seat) {
    seats_.Remove(seat);
}

LiveTableRow LiveTable::At() const {
    std::lock_guard lock(mutex_);
    return at_;
}

LiveTable::Answer LiveTable::Refused(const LiveTableRow& at, const PlayerRow& player, int errCode, std::string message) {
    // Even a refusal carries the player's stakes and balance, which takes a database read that can
    // throw. Closed is handed them instead, as the store's answer may already hold them.
    return {errCode, std::move(message), at.round, store_.StakesOf(at, player)};
}

LiveTable::Answer LiveTable::Closed(const LiveTableRow& at, LiveStakes now) {
    return {wire::live_error::betting_closed, "no more bets: " + RoundText(at.round) + " is closed", at.round,
            std::move(now)};
}

std::optional<LiveTable::Answer> LiveTable::OtherRound(const LiveTableRow& at, const PlayerRow& player,
                                                       std::int64_t round) {
    if (round == at.round) return std::nullopt;
    return Refused(at, player, wire::live_error::wrong_round,
                   RoundText(round) + " is not open; the table is at " + RoundText(at.round));
}

LiveTable::Answer LiveTable::Bet(const PlayerRow& player, std::int64_t round, const BetList& add) {
    // The checks below use this copy without holding the lock, so the table can move on meanwhile.
    // The store is given the same row and can still answer Closed.
    const LiveTableRow at = At();
    if (std::optional<Answer> refused = OtherRound(at, player, round)) return std::move(*refused);
    if (at.phase != LivePhase::Betting) return Closed(at, store_.StakesOf(at, player));
    // Every chip is a whole number of the smallest, so any stake in those is made of chips.
    constexpr std::int64_t kSmallestChip = rules::ChipValue(1);
    std::int64_t sum = 0;
    for (std::size_t type = 0; type < kBetTypeCount; ++type) {
        // The sum is checked for overflow as it grows. If the smallest chip were 10, an entry of
        // 25 would be refused and one of 30 taken; a negative entry is refused even when it
        // divides evenly.
        if (add[type] < 0 || add[type] % kSmallestChip != 0 || __builtin_add_overflow(sum, add[type], &sum)) {
            return Refused(at, player, wire::live_error::not_chips,
                           "stakes entry " + std::to_string(type) + " is " + std::to_string(add[type]) +
                               ", not made of the table's chips: stakes go in steps of " + std::to_string(kSmallestChip));
        }
    }
    if (sum == 0) return Refused(at, player, wire::live_error::not_chips, "a bet stakes a chip at least");
    const LiveStakes current = store_.StakesOf(at, player);
    // The limit is tested on the earlier stakes and the new ones together, since one roll pays
    // them all. After a first overflow no more entries are added, and combined is not used.
    BetList combined = current.stakes;
    bool fits = true;
    for (std::size_t type = 0; type < kBetTypeCount; ++type) fits = fits && !__builtin_add_overflow(combined[type], add[type], &combined[type]);
    const std::optional<std::int64_t> largest = fits ? LargestPossibleReturn(combined, MacauPayTable()) : std::nullopt;
    std::int64_t ceiling = 0;
    // Refuses here, before anything is staked, if the balance plus the best possible return passes
    // 64 bits, so that the payout does not meet the overflow.
    if (!largest || __builtin_add_overflow(current.balance, *largest, &ceiling)) {
        return {wire::live_error::not_chips, "the stakes could win more than a balance can hold", at.round, current};
    }
    const LiveStakeAnswer answer = store_.Stake(at, player, add);
    switch (answer.refusal) {
        case LiveRefusal::None: return {0, {}, at.round, answer.now};
        case LiveRefusal::Closed: return Closed(at, answer.now);
        case LiveRefusal::Uncovered:
            return {wire::live_error::not_enough_chips,
                    "balance too low: " + std::to_string(sum) + " is over the balance " + std::to_string(answer.now.balance),
                    at.round, answer.now};
    }
    return {0, {}, at.round, answer.now};
}

LiveTable::Answer LiveTable::Clear(const PlayerRow& player, std::int64_t round) {
    const LiveTableRow at = At();
    if (std::optional<Answer> refused = OtherRound(at, player, round)) return std::move(*refused);
    if (at.phase != LivePhase::Betting) return Closed(at, store_.StakesOf(at, player));
    const LiveStakeAnswer answer = store_.ClearStakes(at, player);
    // Any refusal by the store is answered as a closed round, with the stakes it reported.
    if (answer.refusal == LiveRefusal::None) return {0, {}, at.round, answer.now};
    return Closed(at, answer.now);
}

std::shared_ptr<const LiveView> LiveTable::View() const {
    std::lock_guard lock(mutex_);
    return view_;
}

std::size_t LiveTable::seats() const {
    return seats_.size();
}

bool LiveTable::leading() const {
    std::lock_guard lock(mutex_);
    return leadingNow_;
}

std::int64_t LiveTable::lastRollAt() const {
    std::lock_guard lock(mutex_);
    // Zero until this server has settled or voided a round itself; following another server's
    // result does not set it.
    return lastRollAt_;
}

std::chrono::microseconds LiveTable::lastSettlement() const {
    std::lock_guard lock(mutex_);
    return lastSettlement_;
}

LivePhase LiveTable::phase() const {
    std::lock_guard lock(mutex_);
    return at_.phase;
}

}  // namespace server
