#include "table/Round.h"

#include <numeric>

#include "rules/BetType.h"
#include "table/KobalLocalDB.h"

namespace table {

namespace {

std::int64_t Sum(const std::vector<std::int64_t>& stakes) {
    return std::accumulate(stakes.begin(), stakes.end(), std::int64_t{0});
}

}  // namespace

Round::Round(KobalLocalDB& session, RoundChannel& channel, RoundClock& clock, RoundEvents& events)
    : session_(session), home_(channel), channel_(&channel), clock_(clock), events_(events) {
    channel_->Bind(this);
}

Round::~Round() { channel_->Bind(nullptr); }

bool Round::Use(RoundChannel& channel) {
    // A shared table between rounds may be left; chips the server holds may not.
    const bool between = phase_ == RoundPhase::NoMoreBets && session_.TotalBet() <= 0;
    if (out() && !between) return false;
    if (channel.Shared() != shared()) Clear();
    channel_->Bind(nullptr);
    channel_ = &channel;
    table_.reset();
    channel_->Bind(this);
    // A shared table takes no bet until it says its window is open.
    if (phase_ != RoundPhase::Closed) SetPhase(shared() ? RoundPhase::NoMoreBets : RoundPhase::Betting);
    return true;
}

bool Round::open() const {
    return phase_ == RoundPhase::Sent || phase_ == RoundPhase::NoMoreBets || phase_ == RoundPhase::Rolling ||
           phase_ == RoundPhase::Settled || phase_ == RoundPhase::Recovering;
}

std::vector<std::int64_t> Round::stakes() const {
    // Chips on the table are always the current bet's: a new bet begins with an empty table.
    if (session_.TotalBet() > 0) return history_.List();
    return std::vector<std::int64_t>(rules::Max, 0);
}

void Round::Open() {
    if (phase_ == RoundPhase::Closed) SetPhase(RoundPhase::Betting);
}

void Round::Start() { SetControls({.totalBet = true, .lastWin = false, .clear = false, .rebet = false}); }

// Betting.

BetHistory::Step Round::StepBefore(std::vector<std::int64_t> stakes, std::int32_t chipBefore) const {
    BetHistory::Step step = history_.StepFrom(std::move(stakes));
    step.beforeTotalBet = session_.BeforeTotalBet();
    step.chipBefore = chipBefore;
    step.chipAfter = chipBefore;
    step.controls = controls_;
    return step;
}

bool Round::out() const { return open() || phase_ == RoundPhase::Ending; }

std::optional<Refusal> Round::PastLimits(const std::vector<std::int64_t>& stakes) const {
    for (const std::int64_t stake : stakes) {
        if (limits_.maxStake > 0 && stake > limits_.maxStake) return Refusal::OverSpotLimit;
    }
    if (limits_.maxRoundStake > 0 && Sum(stakes) > limits_.maxRoundStake) return Refusal::OverRoundLimit;
    return std::nullopt;
}

bool Round::Stake(std::int64_t betType, std::int64_t amount) {
    if (out()) {
        events_.StakesChanged(stakes());  // the spot showed the chip already: take it off again
        return false;
    }
    if (betType >= 0 && betType < rules::Max) {
        std::vector<std::int64_t> after = stakes();
        after[static_cast<std::size_t>(betType)] += amount;
        if (const std::optional<Refusal> past = PastLimits(after)) {
            events_.StakesChanged(stakes());
            events_.Refused(*past);
            return false;
        }
    }
    // The selection the chip was placed with; paying it may step the chip buttons down.
    const std::int32_t chip = session_.BetType;
    session_.Stake(amount);
    events_.MoneyChanged(false);
    std::vector<std::int64_t> placed(rules::Max, 0);
    if (betType >= 0 && betType < rules::Max) placed[static_cast<std::size_t>(betType)] = amount;
    BetHistory::Step step = StepBefore(placed, chip);
    step.chipAfter = session_.BetType;
    history_.Push(std::move(step));
    const bool newBet = history_.Add(betType, amount);
    if (newBet) session_.BeginNewBet();
    SetControls({.totalBet = true, .lastWin = false, .clear = true, .rebet = false});
    events_.ChipsPlaced();  // the spot shows the chip it took
    if (shared()) channel_->Bet(placed);
    return newBet;
}

void Round::Rebet() {
    if (out()) return;
    const bool wasNewBet = history_.isNewBet();
    history_.KeepBet();
    const bool covered = (session_.TotalBalance() > 0 || session_.TotalBet() > 0) &&
                         session_.TotalBalance() >= session_.BeforeTotalBet();
    if (!covered) {
        // With chips on the table a new bet would drop them from the history.
        if (session_.TotalBet() <= 0) history_.StartNewBet();
        events_.Refused(Refusal::LowBalance);
        return;
    }
    if (session_.TotalBet() > 0) return;

    std::vector<std::int64_t> list = history_.List();
    if (const std::optional<Refusal> past = PastLimits(list)) {
        events_.Refused(*past);
        return;
    }
    BetHistory::Step step = StepBefore(list, session_.BetType);
    step.isNewBet = wasNewBet;
    SetControls({.totalBet = true, .lastWin = false, .clear = true, .rebet = false});
    session_.Restake(Sum(list));
    events_.StakesChanged(list);
    events_.MoneyChanged(true);
    step.chipAfter = session_.BetType;
    history_.Push(std::move(step));
    if (shared() && Sum(list) > 0) channel_->Bet(list);
}

void Round::Undo() {
    if (!history_.CanUndo() || out()) return;
    std::optional<BetHistory::Step> step = history_.Undo();
    session_.TakeBack(Sum(step->stakes));
    session_.SetRebetNeed(step->beforeTotalBet);
    // A selection the step stepped down goes back up; one the player changed since stays.
    if (session_.BetType == step->chipAfter) session_.BetType = step->chipBefore;
    SetControls(step->controls);
    events_.StakesChanged(stakes());
    events_.MoneyChanged(false);
    if (shared()) {
        // The table knows no undo: it is told to clear and takes what is left again.
        channel_->Clear();
        if (session_.TotalBet() > 0) channel_->Bet(stakes());
    }
}

void Round::Double() {
    if (out()) return;
    if (session_.TotalBet() <= 0) {
        events_.Refused(Refusal::NoBet);
        return;
    }
    if (!session_.CanBet(session_.TotalBet())) {
        events_.Refused(Refusal::LowBalance);
        return;
    }
    std::vector<std::int64_t> doubled = stakes();
    for (std::int64_t& stake : doubled) stake *= 2;
    if (const std::optional<Refusal> past = PastLimits(doubled)) {
        events_.Refused(*past);
        return;
    }
    const std::vector<std::int64_t> before = stakes();
    BetHistory::Step step = StepBefore(before, session_.BetType);
    history_.AddEach(before);
    session_.Stake(session_.TotalBet());
    events_.StakesChanged(stakes());
    events_.MoneyChanged(false);
    step.chipAfter = session_.BetType;
    history_.Push(std::move(step));
    events_.ChipsPlaced();
    if (shared()) channel_->Bet(before);
}

void Round::ClearAsked() {
    if (out()) return;
    history_.StartNewBet();
    if (session_.TotalBet() <= 0) {
        events_.Refused(Refusal::NoBet);
        return;
    }
    Clear();
}

void Round::Clear() {
    history_.StartNewBet();
    history_.ForgetSteps();
    if (session_.TotalBet() < 1) return;
    // The last win takes the total bet's place only when there is one: "LAST WIN $ 0" says nothing.
    const bool lastWin = session_.LastWin() >= 1;
    SetControls({.totalBet = !lastWin, .lastWin = lastWin, .clear = false, .rebet = true});
    events_.TableCleared();
    session_.ClearBets();
    events_.MoneyChanged(true);
    if (shared()) channel_->Clear();
}

// The round.

void Round::Roll() {
    if (out() || shared()) return;  // a shared table rolls by itself
    if (session_.TotalBalance() <= 0 && session_.TotalBet() <= 0) {
        events_.Refused(Refusal::LowBalance);
        return;
    }
    if (session_.TotalBet() < 1) {
        events_.Refused(Refusal::NoBet);
        return;
    }
    for (const std::int64_t stake : stakes()) {
        if (stake > 0 && stake < limits_.minStake) {
            events_.Refused(Refusal::UnderSpotLimit);
            return;
        }
    }
    history_.ForgetSteps();  // the round's chips are the server's now
    sentStakes_ = stakes();
    ++sent_;
    SetPhase(RoundPhase::Sent);
    Due(Step::Waiting, kWaitingAfter);
    channel_->Send({.balance = session_.TotalBalance(), .total = Sum(sentStakes_), .stakes = sentStakes_});
}

void Round::Played(const PlayedRound& round) {
    const bool awaited = shared() ? phase_ == RoundPhase::NoMoreBets || phase_ == RoundPhase::Betting
                                  : phase_ == RoundPhase::Sent;
    if (!awaited) return;  // an answer for a round given up on
    next_ = Step::None;
    events_.Waiting(false);
    if (shared()) {
        history_.ForgetSteps();
        if (!round.stakes.empty()) {
            history_.Set(round.stakes);
            session_.TakeServerStakes(session_.TotalBalance(), Sum(round.stakes));
        }
        sentStakes_ = stakes();
        if (table_) table_->betting = false;
    }
    history_.StartNewBet();
    played_ = round;
    SetPhase(RoundPhase::Rolling);
    events_.Rolling(*played_);
}

void Round::DiceSettled() {
    if (phase_ != RoundPhase::Rolling) return;
    // The board marks the winners (their chips clear three seconds later), the balance and
    // the win are the server's, and the record is rebuilt.
    SetPhase(RoundPhase::Settled);
    session_.Settle(played_->balance, played_->winnings);
    events_.Settled(*played_, sentStakes_);
    if (quick_) {
        // The paid spots and the result show together.
        Due(Step::Result, RoundClock::Time{0});
        Wake();
    } else {
        Due(Step::Result, kResultAfter);
    }
    CatchUp();
}

void Round::ShowResult() {
    RoundResult result{.winnings = session_.LastWin(),
                       .staked = session_.TotalBet(),
                       .notice = std::move(notice_),
                       .late = played_ && played_->late};
    notice_.reset();
    session_.EndRound();
    SetPhase(RoundPhase::Ending);
    TableControls controls = controls_;
    if (result.winnings >= 1) {
        controls.totalBet = false;
        controls.lastWin = true;
    }
    controls.clear = false;
    controls.rebet = true;
    SetControls(controls);
    events_.MoneyChanged(true);
    events_.ResultShown(result);
    // The losing chips stay until the spots clear them, three seconds after the marking (a
    // quick round's marking comes with the result).
    Due(Step::ChipsGone, chipsStayAfterResult(), due_);
}

void Round::Refused(const std::string& why, std::optional<std::int64_t> balance) {
    if (phase_ != RoundPhase::Sent) return;
    if (!balance) {
        Recover(why);
        return;
    }
    next_ = Step::None;
    events_.Waiting(false);
    history_.ForgetSteps();
    // The server booked nothing: its balance says whether the chips still stand.
    const bool kept = session_.TakeServerBalance(*balance);
    if (kept) {
        BackToBetting({.totalBet = true, .lastWin = false, .clear = true, .rebet = false});
    } else {
        events_.TableCleared();
        history_.StartNewBet();
        session_.ResumeFromServer(*balance);
        BackToBetting({.totalBet = true, .lastWin = false, .clear = false, .rebet = true});
    }
    events_.RoundRefused(why, kept);
    events_.Ended();
}

void Round::AskingAgain(const std::string& why) {
    if (phase_ == RoundPhase::Sent) events_.AskingAgain(why);
}

void Round::Lost(const std::string& why) {
    // A shared table's channel joins again by itself and then says where the table stands.
    if (shared()) {
        events_.Notice("CONNECTION LOST", why);
        return;
    }
    Recover(why);
}

void Round::ChannelGone() {
    const bool wasShared = shared();
    channel_ = &home_;
    table_.reset();
    channel_->Bind(this);
    if (wasShared && (phase_ == RoundPhase::Betting || phase_ == RoundPhase::NoMoreBets)) SetPhase(RoundPhase::Betting);
}

void Round::Table(const SharedTable& table, const std::optional<std::string>& refused) {
    if (!shared()) return;
    table_ = table;
    const bool showingRound =
        phase_ == RoundPhase::Rolling || phase_ == RoundPhase::Settled || phase_ == RoundPhase::Ending;
    if (!showingRound && phase_ != RoundPhase::Closed) {
        // The server's word on the stakes and the money, whatever the table showed.
        if (table.stakes.size() == static_cast<std::size_t>(rules::Max) && table.stakes != stakes()) {
            history_.ForgetSteps();
            history_.Set(table.stakes);
            events_.StakesChanged(table.stakes);
        }
        session_.TakeServerStakes(table.balance, table.stakes.empty() ? session_.TotalBet() : Sum(table.stakes));
        events_.MoneyChanged(false);
        if (refused) events_.BetRefused(*refused);
        FollowTable();
    }
    events_.TableChanged(table);
    CatchUp();
}

void Round::CatchUp() {
    // The table's next window opened while its last roll still shows (the server's result
    // time is shorter than the table's steps): the steps end now, so the whole window is the
    // player's to bet in.
    if (!shared() || !table_ || !table_->betting) return;
    while (next_ != Step::None && (phase_ == RoundPhase::Settled || phase_ == RoundPhase::Ending)) {
        due_ = clock_.Now();
        Wake();
    }
}

void Round::FollowTable() {
    const bool betting = table_ && table_->betting;
    if (betting && phase_ != RoundPhase::Betting) {
        SetPhase(RoundPhase::Betting);
        SetControls({.totalBet = true, .lastWin = false, .clear = session_.TotalBet() > 0,
                     .rebet = session_.TotalBet() <= 0});
        events_.BetsOpen(table_->secondsLeft);
    } else if (!betting && phase_ != RoundPhase::NoMoreBets) {
        history_.ForgetSteps();  // the chips are the server's now
        SetPhase(RoundPhase::NoMoreBets);
        events_.BetsClosed();
    }
}

void Round::Recover(const std::string& why) {
    if (phase_ != RoundPhase::Sent) return;
    next_ = Step::None;
    recoveryWhy_ = why;
    SetPhase(RoundPhase::Recovering);
    events_.Recovering(why);
}

void Round::Resume(std::int64_t serverBalance) {
    if (phase_ != RoundPhase::Recovering) return;
    // The round's chips are gone either way: the server's balance says whether it was played.
    events_.TableCleared();
    history_.StartNewBet();
    history_.ForgetSteps();
    session_.ResumeFromServer(serverBalance);
    BackToBetting({.totalBet = true, .lastWin = false, .clear = false, .rebet = true});  // it may be bet again
    events_.Resumed(recoveryWhy_);
    events_.Ended();
}

void Round::BackToBetting(const TableControls& controls) {
    events_.MoneyChanged(true);
    SetControls(controls);
    SetPhase(RoundPhase::Betting);
}

void Round::Wake() {
    while (next_ != Step::None && clock_.Now() >= due_) {
        const Step step = next_;
        next_ = Step::None;
        switch (step) {
            case Step::Waiting:
                if (phase_ == RoundPhase::Sent) events_.Waiting(true);
                break;
            case Step::Result:
                ShowResult();
                break;
            case Step::ChipsGone:
                events_.ChipsGone();
                Due(Step::Release,
                    quick_ ? kQuickReleaseAfterResult - kQuickChipsStayAfterResult
                           : std::chrono::milliseconds{kReleaseAfterResult - kChipsStayAfterResult},
                    due_);
                break;
            case Step::Release:
                if (shared()) {
                    FollowTable();
                } else {
                    SetPhase(RoundPhase::Betting);
                }
                events_.Ended();
                break;
            case Step::None:
                break;
        }
    }
}

void Round::Notice(const std::string& title, const std::string& text) {
    // What the round's checks found matters more than its result, which it then replaces.
    if (open()) {
        notice_.emplace(title, text);
        return;
    }
    events_.Notice(title, text);
}

void Round::SetPhase(RoundPhase phase) {
    phase_ = phase;
    events_.PhaseChanged(phase);
}

void Round::SetControls(const TableControls& controls) {
    controls_ = controls;
    events_.ControlsChanged(controls);
}

void Round::Due(Step step, RoundClock::Time after, std::optional<RoundClock::Time> from) {
    next_ = step;
    due_ = from.value_or(clock_.Now()) + after;
    clock_.WakeAt(due_);
}

}  // namespace table
