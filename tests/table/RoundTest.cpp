// The round model alone: a session, a channel the test answers, a clock it moves and a
// record of the events. No scene, no engine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "rules/BetType.h"
#include "rules/Chips.h"
#include "table/KobalLocalDB.h"
#include "table/Round.h"

namespace {

using namespace std::chrono_literals;
using table::Refusal;
using table::RoundPhase;
using table::TableControls;

struct TestChannel final : table::RoundChannel {
    Replies* replies = nullptr;
    std::vector<table::RoundBet> sent;
    void Bind(Replies* to) override { replies = to; }
    void Send(const table::RoundBet& bet) override { sent.push_back(bet); }
};

struct TestClock final : table::RoundClock {
    Time now{0};
    std::vector<Time> wakes;
    [[nodiscard]] Time Now() const override { return now; }
    void WakeAt(Time at) override { wakes.push_back(at); }
};

// Keeps what the round said, as lines, and the stakes it last showed.
struct Recorder final : table::RoundEvents {
    std::vector<std::string> said;
    std::vector<std::int64_t> shown = std::vector<std::int64_t>(rules::Max, 0);
    TableControls controls;
    table::Round* round = nullptr;
    KobalLocalDB* session = nullptr;
    bool rollsAtOnce = true;  // the dice settle as soon as they start

    void StakesChanged(const std::vector<std::int64_t>& stakes) override { shown = stakes; }
    void TableCleared() override {
        shown.assign(rules::Max, 0);
        said.push_back("cleared");
    }
    // As the chip buttons do: a selection the balance no longer covers steps down.
    void MoneyChanged(bool) override {
        while (session->BetType > 0 && !session->CanBet(rules::ChipValue(session->BetType))) --session->BetType;
    }
    void ControlsChanged(const TableControls& to) override { controls = to; }
    void ChipsPlaced() override {}
    void Refused(Refusal why) override {
        switch (why) {
            case Refusal::LowBalance: said.push_back("low balance"); break;
            case Refusal::NoBet: said.push_back("no bet"); break;
            case Refusal::OverSpotLimit: said.push_back("over the spot's limit"); break;
            case Refusal::OverRoundLimit: said.push_back("over the round's limit"); break;
            case Refusal::UnderSpotLimit: said.push_back("under the spot's limit"); break;
        }
    }
    void PhaseChanged(RoundPhase) override {}
    void Waiting(bool waiting) override { said.push_back(waiting ? "waiting" : "answered"); }
    void Rolling(const table::PlayedRound&) override {
        said.push_back("rolling");
        if (rollsAtOnce) round->DiceSettled();
    }
    void Settled(const table::PlayedRound& played, const std::vector<std::int64_t>&) override {
        said.push_back("settled " + std::to_string(played.balance));
    }
    void ResultShown(const table::RoundResult& result) override {
        said.push_back("result " + std::to_string(result.net()) + (result.notice ? " " + result.notice->first : ""));
    }
    void ChipsGone() override { said.push_back("chips gone"); }
    void Recovering(const std::string& why) override { said.push_back("recovering: " + why); }
    void Resumed(const std::string& why) override { said.push_back("resumed: " + why); }
    void RoundRefused(const std::string& why, bool kept) override {
        said.push_back("refused: " + why + (kept ? ", chips kept" : ", chips back"));
    }
    void AskingAgain(const std::string& why) override { said.push_back("asking again: " + why); }
    void Ended() override { said.push_back("ended"); }
    void Notice(const std::string& title, const std::string&) override { said.push_back("notice " + title); }
    void TableChanged(const table::SharedTable&) override {}
    void BetsOpen(double seconds) override { said.push_back("bets open " + std::to_string(static_cast<int>(seconds))); }
    void BetsClosed() override { said.push_back("no more bets"); }
    void BetRefused(const std::string& why) override { said.push_back("refused: " + why); }
};

// A shared table: it keeps what it is told to add and clear.
struct SharedChannel final : table::RoundChannel {
    Replies* replies = nullptr;
    std::vector<std::vector<std::int64_t>> bets;
    int clears = 0;
    void Bind(Replies* to) override { replies = to; }
    void Send(const table::RoundBet&) override { ADD_FAILURE() << "a shared table is sent no round"; }
    [[nodiscard]] bool Shared() const override { return true; }
    void Bet(const std::vector<std::int64_t>& added) override { bets.push_back(added); }
    void Clear() override { ++clears; }
};

table::SharedTable TableWith(bool betting, std::int64_t balance, std::vector<std::int64_t> stakes = {}) {
    table::SharedTable shared;
    shared.round = 7;
    shared.betting = betting;
    shared.secondsLeft = 15;
    shared.balance = balance;
    shared.stakes = stakes.empty() ? std::vector<std::int64_t>(rules::Max, 0) : std::move(stakes);
    shared.totals = shared.stakes;
    return shared;
}

struct RoundTest : ::testing::Test {
    KobalLocalDB session;
    TestChannel channel;
    SharedChannel live;  // a shared table, for the tests that join one
    TestClock clock;
    Recorder events;
    table::Round round{session, channel, clock, events};

    void SetUp() override {
        session.ResumeFromServer(1'000'000);  // a fresh session holds the server's balance
        events.round = &round;
        events.session = &session;
        round.Open();
        round.Start();
    }
    // Runs the round's clock on by this much, waking the round as the engine would.
    void Advance(std::chrono::microseconds span) {
        clock.now += span;
        round.Wake();
    }
    void Place(std::int64_t betType, std::int32_t chip) {
        session.BetType = chip;
        round.Stake(betType, rules::ChipValue(chip));
    }
    // The server plays the last round sent: it keeps the stakes and pays the winnings.
    void Answer(std::int64_t winnings) {
        table::PlayedRound played;
        played.dice = {1, 2, 4};
        played.balance = channel.sent.back().balance + winnings;
        played.winnings = winnings;
        channel.replies->Played(played);
    }
    [[nodiscard]] std::int64_t Shown(std::int64_t betType) const {
        return events.shown[static_cast<std::size_t>(betType)];
    }
};

TEST_F(RoundTest, StakesAreKeptOncePerBetTypeAndTheRollSendsThemWithTheirOwnTotal) {
    Place(rules::big, 2);
    Place(rules::big, 1);
    Place(rules::triple_6, 3);
    EXPECT_EQ(round.chips(), (table::BetHistory::Chips{{rules::big, 11'000}, {rules::triple_6, 100'000}}));
    EXPECT_EQ(session.TotalBet(), 111'000);
    EXPECT_EQ(session.TotalBalance(), 889'000);
    EXPECT_EQ(events.controls, (TableControls{.totalBet = true, .lastWin = false, .clear = true, .rebet = false}));

    round.Roll();
    ASSERT_EQ(channel.sent.size(), 1U);
    const table::RoundBet& bet = channel.sent.back();
    EXPECT_EQ(bet.balance, 889'000);
    EXPECT_EQ(bet.total, 111'000);
    ASSERT_EQ(bet.stakes.size(), static_cast<std::size_t>(rules::Max));
    EXPECT_EQ(bet.stakes[rules::big], 11'000);
    EXPECT_EQ(bet.stakes[rules::triple_6], 100'000);
    EXPECT_EQ(round.phase(), RoundPhase::Sent);
    EXPECT_FALSE(round.canUndo());  // the chips are the server's now
}

TEST_F(RoundTest, NothingIsStakedOrSentAgainWhileARoundIsOut) {
    Place(rules::odd, 1);
    round.Roll();
    events.shown[rules::even] = 1'000;  // a spot that showed a chip the round then refused
    Place(rules::even, 1);
    round.Rebet();
    round.Double();
    round.ClearAsked();
    round.Undo();
    round.Roll();
    EXPECT_EQ(channel.sent.size(), 1U);
    EXPECT_EQ(session.TotalBet(), 1'000);
    EXPECT_EQ(round.chips(), (table::BetHistory::Chips{{rules::odd, 1'000}}));
    EXPECT_EQ(Shown(rules::even), 0);
    EXPECT_TRUE(events.said.empty());
}

TEST_F(RoundTest, ARollWithoutChipsSaysWhyAndSendsNothing) {
    struct Case {
        std::int64_t balance;
        const char* said;
    };
    for (const Case& c : {Case{0, "low balance"}, Case{5'000, "no bet"}}) {
        SCOPED_TRACE(c.balance);
        session.ResumeFromServer(c.balance);
        events.said.clear();
        round.Roll();
        EXPECT_TRUE(channel.sent.empty());
        EXPECT_EQ(round.phase(), RoundPhase::Betting);
        EXPECT_EQ(events.said, std::vector<std::string>{c.said});
    }
}

// The answer rolls the dice; their settling makes the server's balance the session's; the
// result comes two seconds later, the losing chips go a second after it, and a second more
// lets the table go.
TEST_F(RoundTest, APlayedRoundSettlesShowsItsResultAndEndsOnTheClock) {
    struct Case {
        std::int64_t winnings;
        const char* result;
        TableControls after;
    };
    const Case cases[] = {
        {30'000, "result 20000", {.totalBet = false, .lastWin = true, .clear = false, .rebet = true}},
        {0, "result -10000", {.totalBet = true, .lastWin = false, .clear = false, .rebet = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winnings);
        session.ResumeFromServer(100'000);
        events.said.clear();
        Place(rules::small, 2);
        round.Roll();
        Answer(c.winnings);
        EXPECT_EQ(round.phase(), RoundPhase::Settled);
        EXPECT_EQ(session.TotalBalance(), 90'000 + c.winnings);
        EXPECT_EQ(session.LastWin(), c.winnings);
        EXPECT_TRUE(round.isNewBet());

        Advance(2s - 1us);
        EXPECT_EQ(round.phase(), RoundPhase::Settled);
        Advance(1us);
        EXPECT_EQ(round.phase(), RoundPhase::Ending);
        EXPECT_FALSE(round.open());
        EXPECT_EQ(session.TotalBet(), 0);
        EXPECT_EQ(session.BeforeTotalBet(), 10'000);  // what a rebet needs
        EXPECT_EQ(events.controls, c.after);
        Advance(1s);
        Advance(1s);
        EXPECT_EQ(round.phase(), RoundPhase::Betting);
        EXPECT_EQ(events.said, (std::vector<std::string>{"answered", "rolling", "settled " + std::to_string(90'000 + c.winnings),
                                                         c.result, "chips gone", "ended"}));
    }
}

// A quick round: the result comes with the settling, the losing chips go 0.8 s later and
// the table takes bets again at 1.2 s.
TEST_F(RoundTest, AQuickRoundShowsItsResultAsItSettlesAndEndsWithinASecondAndAHalf) {
    round.SetQuick(true);
    Place(rules::small, 2);
    round.Roll();
    Answer(20'000);
    EXPECT_EQ(round.phase(), RoundPhase::Ending);
    EXPECT_EQ(events.said, (std::vector<std::string>{"answered", "rolling", "settled 1010000", "result 10000"}));
    Advance(800ms - 1us);
    EXPECT_EQ(events.said.back(), "result 10000");
    Advance(1us);
    EXPECT_EQ(events.said.back(), "chips gone");
    Advance(400ms - 1us);
    EXPECT_EQ(round.phase(), RoundPhase::Ending);
    Advance(1us);
    EXPECT_EQ(round.phase(), RoundPhase::Betting);
    EXPECT_EQ(events.said.back(), "ended");
}

// At a shared table only the table's own steps shorten: the window stays the server's.
TEST_F(RoundTest, AQuickRoundAtASharedTableWaitsForTheTablesWindow) {
    round.SetQuick(true);
    ASSERT_TRUE(round.Use(live));
    live.replies->Table(TableWith(true, 1'000'000), std::nullopt);
    Place(rules::big, 2);
    live.replies->Table(TableWith(false, 990'000, live.bets.back()), std::nullopt);
    table::PlayedRound played;
    played.dice = {6, 5, 4};
    played.balance = 1'010'000;
    played.winnings = 20'000;
    played.stakes = live.bets.back();
    live.replies->Played(played);
    EXPECT_EQ(round.phase(), RoundPhase::Ending);
    Advance(1200ms);
    EXPECT_EQ(round.phase(), RoundPhase::NoMoreBets);
    EXPECT_EQ(live.bets.size(), 1U);
    EXPECT_EQ(live.clears, 0);
    live.replies->Table(TableWith(true, 1'010'000), std::nullopt);
    EXPECT_EQ(round.phase(), RoundPhase::Betting);
}

TEST_F(RoundTest, TheDiceSettleTheRoundOnlyOnceTheyHaveRolled) {
    events.rollsAtOnce = false;
    Place(rules::big, 1);
    round.DiceSettled();  // no answer yet
    round.Roll();
    Answer(2'000);
    EXPECT_EQ(round.phase(), RoundPhase::Rolling);
    EXPECT_EQ(session.TotalBalance(), 999'000);  // nothing changes while the dice roll
    Advance(10s);
    EXPECT_EQ(round.phase(), RoundPhase::Rolling);
    round.DiceSettled();
    EXPECT_EQ(session.TotalBalance(), 1'001'000);
}

TEST_F(RoundTest, ASlowAnswerIsWaitedForInViewAfterASecond) {
    Place(rules::big, 1);
    round.Roll();
    Advance(1s - 1us);
    EXPECT_TRUE(events.said.empty());
    Advance(1us);
    EXPECT_EQ(events.said, std::vector<std::string>{"waiting"});
    Answer(0);
    EXPECT_EQ(events.said[1], "answered");
}

// A refused or lost round holds the table until the server's balance comes again; the chips
// are gone either way, and the balance says whether it was played. A late answer changes nothing.
TEST_F(RoundTest, ARefusedOrLostRoundIsRecoveredFromTheServersBalance) {
    struct Case {
        bool refused;
        std::int64_t serverBalance;  // played and lost, or not played
    };
    for (const Case& c : {Case{true, 990'000}, Case{false, 1'000'000}}) {
        SCOPED_TRACE(c.refused);
        session.ResumeFromServer(1'000'000);
        events.said.clear();
        Place(rules::big, 2);
        round.Roll();
        if (c.refused) {
            channel.replies->Refused("unplayable", std::nullopt);
        } else {
            channel.replies->Lost("lost");
        }
        const std::string why = c.refused ? "unplayable" : "lost";
        EXPECT_EQ(round.phase(), RoundPhase::Recovering);
        EXPECT_TRUE(round.open());
        Answer(50'000);
        channel.replies->Lost("twice");
        Advance(5s);
        EXPECT_EQ(round.phase(), RoundPhase::Recovering);
        EXPECT_EQ(session.TotalBet(), 10'000);

        round.Resume(c.serverBalance);
        EXPECT_EQ(round.phase(), RoundPhase::Betting);
        EXPECT_EQ(session.TotalBalance(), c.serverBalance);
        EXPECT_EQ(session.TotalBet(), 0);
        EXPECT_EQ(session.BeforeTotalBet(), 10'000);
        EXPECT_EQ(Shown(rules::big), 0);
        EXPECT_EQ(events.controls, (TableControls{.totalBet = true, .lastWin = false, .clear = false, .rebet = true}));
        EXPECT_EQ(events.said, (std::vector<std::string>{"recovering: " + why, "cleared", "resumed: " + why, "ended"}));
        round.Rebet();  // the lost round may be bet again
        EXPECT_EQ(session.TotalBet(), 10'000);
        round.Clear();
    }
}

// A refusal that names the server's balance ends the round at once, with no login: the chips
// stand while that balance covers them, else they go back, and a late answer changes nothing.
TEST_F(RoundTest, ARefusalWithTheServersBalanceKeepsOrReturnsTheChipsAsItSays) {
    struct Case {
        std::int64_t serverBalance;
        bool kept;
    };
    for (const Case& c : {Case{1'500'000, true}, Case{5'000, false}}) {
        SCOPED_TRACE(c.serverBalance);
        session.ResumeFromServer(1'000'000);
        events.said.clear();
        Place(rules::big, 2);
        round.Roll();
        channel.replies->AskingAgain("late");
        channel.replies->Refused("changed", c.serverBalance);
        EXPECT_EQ(round.phase(), RoundPhase::Betting);
        EXPECT_EQ(session.TotalBalance() + session.TotalBet(), c.serverBalance);
        EXPECT_EQ(session.TotalBet(), c.kept ? 10'000 : 0);
        EXPECT_EQ(round.stakes()[rules::big], c.kept ? 10'000 : 0);
        EXPECT_EQ(events.controls.rebet, !c.kept);
        EXPECT_EQ(events.said.back(), "ended");
        EXPECT_EQ(events.said[events.said.size() - 2], std::string("refused: changed") + (c.kept ? ", chips kept" : ", chips back"));
        EXPECT_EQ(events.said[0], "asking again: late");
        Answer(50'000);
        EXPECT_EQ(round.phase(), RoundPhase::Betting);
        EXPECT_EQ(session.TotalBalance() + session.TotalBet(), c.serverBalance);
        if (c.kept) {
            round.Roll();  // the chips that stood go out again
            EXPECT_EQ(channel.sent.back().total, 10'000);
            Answer(0);
            Advance(5s);
        }
        round.Clear();
    }
}

// Past the table's limits a chip, a double or a rebet is refused before anything is sent, and a
// roll with a spot under the least; within them all goes out as before.
TEST_F(RoundTest, TheTablesLimitsRefuseBeforeAnythingIsSent) {
    round.SetLimits({.minStake = 2'000, .maxStake = 20'000, .maxRoundStake = 30'000});
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int32_t>> chips;  // bet type, chip
        bool doubled;
        const char* said;      // empty: rolled
        std::int64_t staked;  // on the table after the chips and the double
    } cases[] = {
        {"a chip past the spot's most", {{rules::big, 2}, {rules::big, 2}, {rules::big, 1}}, false, "over the spot's limit",
         20'000},
        {"a chip past the round's most", {{rules::big, 2}, {rules::small, 2}, {rules::odd, 2}, {rules::odd, 1}}, false,
         "over the round's limit", 30'000},
        {"a double past the round's most", {{rules::big, 2}, {rules::small, 1}, {rules::odd, 2}}, true,
         "over the round's limit", 21'000},
        {"a spot under the least", {{rules::big, 2}, {rules::small, 1}}, false, "under the spot's limit", 11'000},
        {"within them", {{rules::big, 2}, {rules::small, 1}, {rules::small, 1}}, true, "", 24'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.said.clear();
        const std::size_t sent = channel.sent.size();
        for (const auto& [type, chip] : c.chips) Place(type, chip);
        if (c.doubled) round.Double();
        EXPECT_EQ(session.TotalBet(), c.staked);
        if (std::string(c.said) == "under the spot's limit") round.Roll();
        if (*c.said != '\0') {
            EXPECT_EQ(events.said, std::vector<std::string>{c.said});
            EXPECT_EQ(channel.sent.size(), sent);
            round.Clear();
            continue;
        }
        round.Roll();
        ASSERT_EQ(channel.sent.size(), sent + 1);
        EXPECT_EQ(channel.sent.back().total, c.staked);
        Answer(0);
        Advance(5s);
        round.Clear();
    }
}

TEST_F(RoundTest, RebetPutsTheLastBetBackWhenTheBalanceCoversIt) {
    session.ResumeFromServer(40'000);
    Place(rules::big, 2);
    Place(rules::pair_3, 2);
    round.Roll();
    Answer(0);
    Advance(4s);  // balance 20,000, the last bet 20,000

    round.Rebet();
    EXPECT_EQ(session.TotalBet(), 20'000);
    EXPECT_EQ(session.TotalBalance(), 0);
    EXPECT_EQ(Shown(rules::big), 10'000);
    EXPECT_EQ(Shown(rules::pair_3), 10'000);
    round.Rebet();  // chips on the table: a second rebet does nothing
    EXPECT_EQ(session.TotalBet(), 20'000);

    round.Clear();
    session.TakeServerBalance(19'000);
    events.said.clear();
    round.Rebet();
    EXPECT_EQ(events.said, std::vector<std::string>{"low balance"});
    EXPECT_TRUE(round.isNewBet());  // the next chip starts a bet of its own
    Place(rules::odd, 1);
    EXPECT_EQ(round.chips(), (table::BetHistory::Chips{{rules::odd, 1'000}}));
}

TEST_F(RoundTest, DoubleNeedsTheBalanceToCoverEveryStake) {
    struct Case {
        std::int64_t balance;
        bool doubles;
    };
    for (const Case& c : {Case{40'000, true}, Case{39'000, false}}) {
        SCOPED_TRACE(c.balance);
        session.ResumeFromServer(c.balance);
        Place(rules::big, 2);
        Place(rules::single_4, 2);
        events.said.clear();
        round.Double();
        EXPECT_EQ(session.TotalBet(), c.doubles ? 40'000 : 20'000);
        EXPECT_EQ(Shown(rules::single_4), c.doubles ? 20'000 : 0);
        EXPECT_EQ(events.said, c.doubles ? std::vector<std::string>{} : std::vector<std::string>{"low balance"});
        round.Clear();
    }
    events.said.clear();
    round.Double();
    EXPECT_EQ(events.said, std::vector<std::string>{"no bet"});
}

// Each undo takes back one step (a chip, a rebet or a double) with the selection, the rebet's
// need and the controls as they were before it.
TEST_F(RoundTest, UndoTakesBackOneStepAtATime) {
    session.ResumeFromServer(1'100'000);
    Place(rules::big, 2);
    round.Roll();
    Answer(0);
    Advance(4s);  // balance 1,090,000, the last bet 10,000 on big

    struct Seen {
        std::int64_t balance, bet, rebetNeed;
        TableControls controls;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [&] {
        return Seen{session.TotalBalance(), session.TotalBet(), session.BeforeTotalBet(), events.controls};
    };
    std::vector<Seen> before{seen()};
    round.Rebet();
    before.push_back(seen());

    // A chip that took the balance below the selected chip stepped the selection down;
    // taking it back selects that chip again.
    session.BetType = 4;
    round.Stake(rules::odd, 1'000'000);
    EXPECT_EQ(session.BetType, 2);
    round.Undo();
    EXPECT_EQ(session.BetType, 4);
    EXPECT_EQ(seen(), before.back());

    Place(rules::odd, 3);
    before.push_back(seen());
    round.Double();
    EXPECT_EQ(session.TotalBet(), 220'000);
    for (std::size_t step = before.size(); step-- > 0;) {
        round.Undo();
        EXPECT_EQ(seen(), before[step]) << "undo back to step " << step;
    }
    EXPECT_EQ(Shown(rules::big), 0);
    EXPECT_FALSE(round.canUndo());
    EXPECT_EQ(round.chips(), (table::BetHistory::Chips{{rules::big, 10'000}}));  // the last bet, for a rebet
}

TEST_F(RoundTest, ClearPutsEveryChipBackAndKeepsTheLastBetForARebet) {
    Place(rules::total_number_9, 3);
    Place(rules::small, 1);
    round.ClearAsked();
    EXPECT_EQ(session.TotalBalance(), 1'000'000);
    EXPECT_EQ(session.TotalBet(), 0);
    EXPECT_FALSE(round.canUndo());
    EXPECT_EQ(events.controls, (TableControls{.totalBet = true, .lastWin = false, .clear = false, .rebet = true}));
    round.Rebet();
    EXPECT_EQ(session.TotalBet(), 101'000);
    EXPECT_EQ(Shown(rules::total_number_9), 100'000);

    round.Clear();
    events.said.clear();
    round.ClearAsked();
    EXPECT_EQ(events.said, std::vector<std::string>{"no bet"});
}

// What the checkable rolls find during a round waits for its result step and takes its place.
TEST_F(RoundTest, ANoticeDuringARoundWaitsForTheResult) {
    round.Notice("FAIR", "before");
    Place(rules::big, 1);
    round.Roll();
    round.Notice("MISMATCH", "during");
    Answer(0);
    Advance(2s);
    EXPECT_EQ(events.said, (std::vector<std::string>{"notice FAIR", "answered", "rolling", "settled 999000",
                                                     "result -1000 MISMATCH"}));
}

TEST_F(RoundTest, AnotherChannelTakesOverOnlyBetweenRounds) {
    TestChannel live;
    Place(rules::big, 1);
    round.Roll();
    EXPECT_FALSE(round.Use(live));
    Answer(0);
    Advance(4s);
    ASSERT_TRUE(round.Use(live));
    EXPECT_EQ(channel.replies, nullptr);
    round.Rebet();
    round.Roll();
    EXPECT_EQ(live.sent.size(), 1U);
    EXPECT_EQ(channel.sent.size(), 1U);
    ASSERT_TRUE(live.replies != nullptr);
    table::PlayedRound played;
    played.dice = {6, 6, 6};
    played.balance = 998'000;
    live.replies->Played(played);
    EXPECT_EQ(session.TotalBalance(), 998'000);
    Advance(4s);
    EXPECT_TRUE(round.Use(channel));
}

// At a shared table each chip goes to the server as it is placed, and only while the table's
// window is open; the server's word on the stakes and the balance is the table's, and its
// roll runs the same steps as a single player's round.
TEST_F(RoundTest, ASharedTableTakesEachChipWhileItsWindowIsOpenAndRollsByItself) {
    ASSERT_TRUE(round.Use(live));
    EXPECT_EQ(round.phase(), RoundPhase::NoMoreBets);
    Place(rules::big, 1);
    EXPECT_TRUE(live.bets.empty());
    EXPECT_EQ(session.TotalBet(), 0);

    live.replies->Table(TableWith(true, 1'000'000), std::nullopt);
    EXPECT_EQ(round.phase(), RoundPhase::Betting);
    Place(rules::big, 2);
    ASSERT_EQ(live.bets.size(), 1U);
    EXPECT_EQ(live.bets[0][rules::big], 10'000);
    round.Roll();  // the table rolls by itself
    EXPECT_TRUE(channel.sent.empty());

    // The server took less than the table showed: its stakes and balance are the table's.
    std::vector<std::int64_t> held(rules::Max, 0);
    held[rules::big] = 10'000;
    Place(rules::small, 3);
    live.replies->Table(TableWith(true, 990'000, held), std::string("over the table's limit"));
    EXPECT_EQ(session.TotalBet(), 10'000);
    EXPECT_EQ(session.TotalBalance(), 990'000);
    EXPECT_EQ(Shown(rules::small), 0);
    EXPECT_EQ(round.chips(), (table::BetHistory::Chips{{rules::big, 10'000}}));

    live.replies->Table(TableWith(false, 990'000, held), std::nullopt);
    EXPECT_EQ(round.phase(), RoundPhase::NoMoreBets);
    round.ClearAsked();
    EXPECT_EQ(live.clears, 0);
    table::PlayedRound played;
    played.dice = {6, 5, 4};
    played.balance = 1'010'000;
    played.winnings = 20'000;
    played.stakes = held;
    live.replies->Played(played);
    EXPECT_EQ(session.TotalBalance(), 1'010'000);
    Advance(1s);
    EXPECT_EQ(round.phase(), RoundPhase::Settled);
    // The next window opens while the result still shows: the steps end at once, and the
    // whole window is the player's.
    live.replies->Table(TableWith(true, 1'010'000), std::nullopt);
    EXPECT_EQ(round.phase(), RoundPhase::Betting);
    EXPECT_EQ(events.said, (std::vector<std::string>{"bets open 15", "refused: over the table's limit", "no more bets",
                                                     "answered", "rolling", "settled 1010000", "result 10000",
                                                     "chips gone", "bets open 15", "ended"}));
    round.Rebet();
    ASSERT_EQ(live.bets.size(), 3U);
    EXPECT_EQ(live.bets[2][rules::big], 10'000);
}

TEST_F(RoundTest, AGoneSharedTableLeavesTheRoundsToTheChannelItWasMadeWith) {
    ASSERT_TRUE(round.Use(live));
    live.replies->Table(TableWith(false, 1'000'000), std::nullopt);
    live.replies->ChannelGone();
    EXPECT_EQ(round.phase(), RoundPhase::Betting);
    EXPECT_FALSE(round.shared());
    Place(rules::big, 1);
    round.Roll();
    EXPECT_EQ(channel.sent.size(), 1U);
}

TEST_F(RoundTest, ASharedTablesLostSocketIsNoLostRound) {
    ASSERT_TRUE(round.Use(live));
    live.replies->Table(TableWith(true, 1'000'000), std::nullopt);
    Place(rules::odd, 1);
    live.replies->Lost("gone");
    EXPECT_EQ(round.phase(), RoundPhase::Betting);
    EXPECT_EQ(events.said.back(), "notice CONNECTION LOST");
}

}  // namespace
