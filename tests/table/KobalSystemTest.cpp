#include <gtest/gtest.h>

#include <limits>

#include <numeric>
#include <random>

#include "board/Dice.h"
#include "board/GameTypeName.h"
#include "services/Option.h"
#include "support/ServedTable.h"
#include "support/TestTable.h"
#include "ui/InputBlocker.h"
#include "ui/Sprite.h"

namespace {

using testing_support::ServedTable;
using testing_support::TestTable;

// What the table controls show: total-bet group, last-win group, clear, rebet.
std::string Controls(TestTable& table) {
    std::string out;
    for (bool shown : {TestTable::Shown(table.system->_totalBetObject),
                       TestTable::Shown(table.system->_lastWinObject),
                       TestTable::Shown(table.system->_btnClearBets),
                       TestTable::Shown(table.system->_btnRebet)}) {
        out += shown ? '1' : '0';
    }
    return out;
}

// A server that plays each round it is sent as the test says.
struct ScriptedChannel final : table::RoundChannel {
    Replies* replies = nullptr;
    std::vector<table::RoundBet> sent;
    void Bind(Replies* to) override { replies = to; }
    void Send(const table::RoundBet& bet) override { sent.push_back(bet); }
};

// A round played to its end: the server keeps the stakes and pays the winnings, the dice
// roll, the result step runs and the table takes bets again. Nothing happens without chips.
void EndRound(TestTable& table, std::int64_t winnings = 0) {
    ScriptedChannel channel;
    table.system->UseChannel(&channel);
    table.system->OnClickRoll();
    if (!channel.sent.empty()) {
        table::PlayedRound played;
        played.dice = {1, 2, 4};
        played.balance = channel.sent.back().balance + winnings;
        played.winnings = winnings;
        channel.replies->Played(played);
    }
    table.t.Advance(2.6 + 4.1);
    table.system->UseChannel(nullptr);
}

std::int64_t HistoryTotal(const KobalSystem& system) {
    std::int64_t total = 0;
    for (const auto& [type, amount] : system.betHistory()) total += amount;
    return total;
}

TEST(KobalSystem, TableOpensWithTheBettingGroupAndNoClearOrRebet) {
    TestTable table(1'234'567);
    EXPECT_EQ(Controls(table), "1000");
    EXPECT_EQ(table.system->_totalBalance->text(), "$ 1,234,567");
    EXPECT_EQ(table.system->_totalBet->text(), "$ 0");
    EXPECT_EQ(table.system->_lastWin->text(), "$ 0");
}

TEST(KobalSystem, ChipsGoIntoTheHistoryPerBetType) {
    TestTable table;
    table.TapChip(1);
    for (int i = 0; i < 3; ++i) table.TapSpot(7);
    table.TapChip(2);
    table.TapSpot(51);

    EXPECT_EQ(table.system->betHistory(),
              (std::map<std::int64_t, std::int64_t>{{7, 3000}, {51, 10'000}}));
    EXPECT_EQ(Controls(table), "1010");
    EXPECT_EQ(table.session->TotalBet(), 13'000);
    EXPECT_EQ(table.session->BeforeTotalBet(),
              0);  // the first round after start-up starts no new bet
    EXPECT_EQ(table.system->_totalBet->text(), "$ 13,000");
    EXPECT_EQ(table.system->_totalBalance->text(), "$ 987,000");
    EXPECT_EQ(table.t.log.Count("click dice slot item"), 4u);
    EXPECT_FALSE(table.t.log.Contains("new bet & clear bet history"));
    EXPECT_EQ(table.system->_chipSound->playCount(), 4);

    EndRound(table);
    table.TapRebet();
    EXPECT_EQ(table.ChipLabel(7), "111");
    EXPECT_EQ(table.ChipLabel(51), "2");
    for (int type = 0; type < Constants::Max; ++type) {
        if (type != 7 && type != 51) {
            EXPECT_EQ(table.ChipLabel(type), "") << type;
        }
    }
}

TEST(KobalSystem, RebetPutsTheLastRoundBackWhenTheBalanceCoversIt) {
    TestTable table(100'000);
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapSpot(Constants::total_number_9);
    EndRound(table);  // lost: balance 80,000, last total bet 20,000
    EXPECT_EQ(Controls(table), "1001");

    table.TapRebet();
    EXPECT_EQ(table.session->BeforeBalance(), 80'000);
    EXPECT_EQ(table.session->TotalBalance(), 60'000);
    EXPECT_EQ(table.session->TotalBet(), 20'000);
    EXPECT_EQ(Controls(table), "1010");
    EXPECT_EQ(table.ChipLabel(Constants::big), "2");
    EXPECT_EQ(table.system->_totalBalance->text(), "$ 60,000");
    EXPECT_FALSE(table.system->isNewBet());

    // Chips placed after a rebet add to the re-placed ones.
    table.TapSpot(Constants::big);
    EXPECT_EQ(table.ChipLabel(Constants::big), "22");
    EXPECT_EQ(table.system->betHistory().at(Constants::big), 20'000);
}

TEST(KobalSystem, RebetThatTheBalanceCannotCoverSaysLowBalanceAndStartsANewBet) {
    TestTable table(60'000);
    table.TapChip(2);
    for (int i = 0; i < 5; ++i) table.TapSpot(Constants::small);
    EndRound(table);  // balance 10,000, last total bet 50,000

    table.TapRebet();
    EXPECT_TRUE(table.MessageShown());
    EXPECT_EQ(table.MessageTitle(), "LOW BALANCE.");
    EXPECT_EQ(table.system->_messageText->text(), KobalSystem::kToTheShop);
    EXPECT_EQ(table.session->TotalBalance(), 10'000);
    EXPECT_EQ(table.session->TotalBet(), 0);
    EXPECT_TRUE(table.system->isNewBet());
    table.t.Advance(1.0);
    EXPECT_FALSE(table.MessageShown());

    table.TapSpot(Constants::odd);
    EXPECT_TRUE(table.t.log.Contains("new bet & clear bet history"));
    EXPECT_EQ(table.system->betHistory(),
              (std::map<std::int64_t, std::int64_t>{{Constants::odd, 10'000}}));
    EXPECT_EQ(table.session->BeforeTotalBet(), 0);  // the balance once the chip was taken off
}

TEST(KobalSystem, RebetNeedsABalanceOfAtLeastTheLastRoundsTotal) {
    struct Case {
        std::int64_t start;  // the balance after the lost round is 20,000 less
        bool refused;
    };
    const Case cases[] = {{40'000, false}, {39'999, true}};
    for (const Case& c : cases) {
        TestTable table(c.start);
        table.TapChip(2);
        table.TapSpot(Constants::big);
        table.TapSpot(Constants::big);
        EndRound(table);
        table.TapRebet();
        EXPECT_EQ(table.MessageShown(), c.refused) << c.start;
        EXPECT_EQ(table.session->TotalBet(), c.refused ? 0 : 20'000) << c.start;
        EXPECT_EQ(table.session->TotalBalance(), c.start - 20'000 - table.session->TotalBet()) << c.start;
    }
}

TEST(KobalSystem, RebetBeforeAnyChipNeedsOnlySomeBalance) {
    struct Case {
        std::int64_t balance;
        bool refused;
        const char* controls;
    };
    const Case cases[] = {{0, true, "1001"}, {5'000, false, "1010"}};
    for (const Case& c : cases) {
        TestTable table(c.balance);
        table.system->_btnRebet->gameObject().SetActive(true);
        table.TapRebet();
        EXPECT_EQ(table.MessageShown(), c.refused) << c.balance;
        EXPECT_EQ(table.system->isNewBet(), c.refused) << c.balance;
        EXPECT_EQ(Controls(table), c.controls) << c.balance;
        EXPECT_EQ(table.session->TotalBalance(), c.balance);
        EXPECT_EQ(table.session->TotalBet(), 0);
    }
}

// Reachable when a rebet comes while chips are on the table (the button is hidden then, but
// not a key): the history must keep matching the chips, so the bet does not start anew.
TEST(KobalSystem, RefusedRebetWithChipsOnTheTableKeepsTheirHistory) {
    TestTable table(60'000);
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapSpot(Constants::big);
    EndRound(table);  // balance 40,000, last total bet 20,000
    table.TapSpot(Constants::small);
    table.TapSpot(Constants::small);
    table.TapSpot(Constants::small);  // balance 10,000: below what a rebet needs
    table.system->OnClickRebet();
    EXPECT_EQ(table.MessageTitle(), "LOW BALANCE.");
    EXPECT_FALSE(table.system->isNewBet());
    table.TapSpot(Constants::odd);
    EXPECT_EQ(table.system->betHistory(),
              (std::map<std::int64_t, std::int64_t>{{Constants::small, 30'000},
                                                    {Constants::odd, 10'000}}));
    EXPECT_EQ(table.session->TotalBet(), 40'000);
}

TEST(KobalSystem, SecondRebetInARowChangesNothing) {
    TestTable table(100'000);
    table.TapChip(1);
    table.TapSpot(Constants::even);
    EndRound(table);
    table.TapRebet();
    table.system->_btnRebet->gameObject().SetActive(true);  // a rebet with chips on the table
    table.TapRebet();
    EXPECT_EQ(table.session->TotalBet(), 1'000);
    EXPECT_EQ(table.session->TotalBalance(), 98'000);
    EXPECT_EQ(table.ChipLabel(Constants::even), "1");
    EXPECT_FALSE(table.system->isNewBet());
    EXPECT_FALSE(table.MessageShown());
}

TEST(KobalSystem, ClearAfterARebetRestoresTheBalanceAndKeepsTheHistory) {
    TestTable table(100'000);
    table.TapChip(2);
    table.TapSpot(Constants::triple_5);
    EndRound(table);
    table.TapRebet();
    table.TapClear();

    EXPECT_EQ(table.session->TotalBalance(), 90'000);
    EXPECT_EQ(table.session->TotalBet(), 0);
    EXPECT_EQ(table.ChipLabel(Constants::triple_5), "");
    EXPECT_EQ(Controls(table), "1001");  // no last win to show: the total bet stays, at $ 0
    EXPECT_TRUE(table.system->isNewBet());
    EXPECT_EQ(table.system->betHistory(),
              (std::map<std::int64_t, std::int64_t>{{Constants::triple_5, 10'000}}));

    table.TapRebet();
    EXPECT_EQ(table.session->TotalBalance(), 80'000);
    EXPECT_EQ(table.ChipLabel(Constants::triple_5), "2");
    EXPECT_EQ(Controls(table), "1010");
}

TEST(KobalSystem, ClearPutsEveryChipBackAndTheNextChipStartsANewBet) {
    TestTable table(500'000);
    table.TapChip(3);
    table.TapSpot(Constants::pair_2);
    table.TapChip(1);
    table.TapSpot(Constants::pair_2);
    table.TapSpot(Constants::single_1);
    table.TapClear();
    EXPECT_EQ(table.session->TotalBalance(), 500'000);
    EXPECT_EQ(table.session->BeforeBalance(), 500'000);
    EXPECT_EQ(table.system->_totalBalance->text(), "$ 500,000");
    EXPECT_EQ(table.ChipLabel(Constants::pair_2), "");
    EXPECT_EQ(Controls(table), "1001");  // no last win to show: the total bet stays, at $ 0

    table.TapSpot(Constants::single_6);
    EXPECT_EQ(table.system->betHistory(),
              (std::map<std::int64_t, std::int64_t>{{Constants::single_6, 1'000}}));
    EXPECT_EQ(table.session->BeforeTotalBet(), 499'000);
    EXPECT_EQ(Controls(table), "1010");
}

// A clear shows the last win in the total bet's place only when there is one; after a lost
// round the total bet stays and reads $ 0.
TEST(KobalSystem, ClearShowsTheLastWinOnlyWhenThereIsOne) {
    struct Case {
        std::int64_t won;
        const char* controls;
    };
    for (const Case& c : {Case{0, "1001"}, Case{20'000, "0101"}}) {
        SCOPED_TRACE(c.won);
        ServedTable served(1'000'000);
        served.table.TapChip(2);
        served.table.TapSpot(Constants::big);
        ASSERT_TRUE(served.Round(c.won));
        served.table.TapChip(1);
        served.table.TapSpot(Constants::small);
        served.table.TapClear();
        EXPECT_EQ(Controls(served.table), c.controls);
        EXPECT_EQ(served.table.system->_totalBet->text(), "$ 0");
        EXPECT_EQ(served.table.system->_lastWin->text(), platform::MoneyText(c.won));
    }
}

// After a lost round the total bet says the round's stake while its chips are still on the
// table, and $ 0 once the spots have cleared them; the table opens at the same moment as before.
TEST(KobalSystem, TotalBetKeepsTheStakeWhileTheLosingChipsStay) {
    ServedTable served(1'000'000);
    TestTable& table = served.table;
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.Tap(served.Button("BtnRoll"));
    testing_support::FakeHttpSender::Answer(
        *served.sender.sent.back(),
        R"({"cmd":"game","data":{"user_money":990000,"total_winnings":0,"dice":[1,2,4],"game_result":[],"game_record":[[1,2,4]]}})");
    table.t.Advance(2.6 + 2.0 + 0.1);  // the result step has run
    EXPECT_EQ(table.MessageTitle(), KobalSystem::kNoWin);
    EXPECT_EQ(table.LabelStake(Constants::big), 10'000);
    EXPECT_EQ(table.system->_totalBet->text(), "$ 10,000");
    table.t.Advance(KobalSystem::kChipsStayAfterResult);
    EXPECT_EQ(table.ChipLabel(Constants::big), "");
    EXPECT_EQ(table.system->_totalBet->text(), "$ 0");
    EXPECT_TRUE(table.system->_colliderTop->gameObject().activeInHierarchy());
    table.t.Advance(2.0 - KobalSystem::kChipsStayAfterResult);
    EXPECT_FALSE(table.system->_colliderTop->gameObject().activeInHierarchy());
}

// The record view hides the spots' captions for their rates; each spot's name still shows,
// under its rate, and goes with it.
TEST(KobalSystem, RecordShowsEverySpotsNameUnderItsRate) {
    ServedTable served(1'000'000);
    TestTable& table = served.table;
    table.session->DataShowCount = 1;
    table.Tap(*table.Object("Table/BtnWinRate").GetComponent<ui::Button>());
    for (int type = 0; type < Constants::Max; ++type) {
        SCOPED_TRACE(type);
        DiceSlotItem& spot = table.Spot(type);
        ASSERT_TRUE(TestTable::Shown(spot._winRate));
        const engine::GameObject* name = spot._winRate->gameObject().Find("RateName");
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->activeInHierarchy());
        EXPECT_EQ(name->GetComponent<ui::Label>()->text(), "[b]" + spot._numberText);
        EXPECT_GE(name->GetComponent<ui::Label>()->rect.y, spot._winRate->rect.bottom() - 1);  // not under the rate
    }
    table.t.Advance(5.1);
    EXPECT_FALSE(table.Spot(Constants::big)._winRate->gameObject().Find("RateName")->activeInHierarchy());
}

// With the sound level stepped down to 0 a round's outcome is silent, as is its roll.
TEST(KobalSystem, OutcomeIsSilentAtSoundLevelZero) {
    ServedTable served(1'000'000);
    Option& option = *served.table.system->_option;
    for (int i = 0; i < Option::kFullLevel / Option::kLevelStep; ++i) option.OnClickSoundDown();
    ASSERT_EQ(option.soundLevel(), 0);
    served.table.TapChip(2);
    served.table.TapSpot(Constants::big);
    served.table.sounds.clips.clear();
    ASSERT_TRUE(served.Round(20'000));
    EXPECT_TRUE(served.table.sounds.clips.empty());
}

TEST(KobalSystem, ClearWithNothingOnTheTableAsksForABet) {
    TestTable table;
    table.system->OnClickClearBet();
    EXPECT_EQ(table.MessageTitle(), "PLEASE BET.");
    EXPECT_TRUE(table.system->isNewBet());
    EXPECT_EQ(Controls(table), "1000");
    table.t.Advance(0.99);
    EXPECT_TRUE(table.MessageShown());
    table.t.Advance(0.01);
    EXPECT_FALSE(table.MessageShown());
}

TEST(KobalSystem, NewBetStateTakesRefusedAndAllowedRebets) {
    TestTable table(30'000);
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapSpot(Constants::big);
    EndRound(table);  // balance 10,000, last total bet 20,000: refused
    table.TapRebet();
    table.TapRebet();
    EXPECT_EQ(table.t.log.Count("new bet & clear bet history"), 0u);
    EXPECT_TRUE(table.system->isNewBet());

    table.session->TakeServerBalance(50'000);  // the server credits a video
    table.TapRebet();  // the last round's bets, 20,000 on big
    EXPECT_EQ(table.ChipLabel(Constants::big), "22");
    EXPECT_EQ(table.session->TotalBalance(), 30'000);
    EXPECT_FALSE(table.system->isNewBet());
}

// The result step says what came back and what the round came to against its stake: a
// win may return less than was staked, and then the loss is the headline; a round without
// one is said to be so.
TEST(KobalSystem, TheResultStepShowsTheWinningsAndTheRoundsNet) {
    struct Case {
        std::int64_t won;
        const char* title;
        const char* body;
        const char* sound;  // heard by the round's net
    };
    const Case cases[] = {
        {36'000, "YOU WIN", "$ 36,000 back\n+12,000", "win"},
        {13'000, "\u2212$ 11,000", "$ 13,000 back\n$ 24,000 staked", "lose"},
        {24'000, "$ 0", "$ 24,000 back\n$ 24,000 staked", "lose"},
        {0, "NO WIN", "\u221224,000", "lose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.won);
        ServedTable served(1'000'000);
        served.table.TapChip(2);
        served.table.TapSpot(Constants::big);
        served.table.TapSpot(Constants::small);
        served.table.TapChip(1);
        for (int i = 0; i < 4; ++i) served.table.TapSpot(Constants::odd);
        ASSERT_EQ(served.table.session->TotalBet(), 24'000);
        served.table.Tap(served.Button("BtnRoll"));
        const std::string balance = std::to_string(served.table.session->TotalBalance() + c.won);
        served.table.sounds.clips.clear();
        testing_support::FakeHttpSender::Answer(
            *served.sender.sent.back(),
            R"({"cmd":"game","data":{"user_money":)" + balance + R"(,"total_winnings":)" + std::to_string(c.won) +
                R"(,"dice":[1,2,4],"game_result":[],"game_record":[[1,2,4]]}})");
        served.table.t.Advance(2.6 + 2.0 + 0.1);  // the dice, then the result step
        EXPECT_TRUE(served.table.MessageShown());
        EXPECT_EQ(served.table.MessageTitle(), c.title);
        EXPECT_EQ(served.table.system->_messageText->text(), c.body);
        EXPECT_EQ(served.table.sounds.clips, (std::vector<std::string>{"roll", "roll", "roll", c.sound}));
    }
}

// The thrown dice rest over the board's middle rows: no winner is lit and no paid amount
// shown under them, and the winners light up, with what they paid, before the result step.
TEST(KobalSystem, TheWinnersLightUpOnceTheThrownDiceHaveLeftTheBoard) {
    ServedTable served(1'000'000);
    TestTable& table = served.table;
    table.TapChip(1);
    table.TapSpot(Constants::total_number_11);
    table.TapSpot(Constants::pair_3);
    table.Tap(served.Button("BtnRoll"));
    const std::string balance = std::to_string(table.session->TotalBalance() + 16'000);
    testing_support::FakeHttpSender::Answer(
        *served.sender.sent.back(),
        R"({"cmd":"game","data":{"user_money":)" + balance +
            R"(,"total_winnings":16000,"dice":[3,3,5],"game_result":[{"bet_type":)" +
            std::to_string(Constants::total_number_11) + R"(,"winnings":7000},{"bet_type":)" +
            std::to_string(Constants::pair_3) + R"(,"winnings":9000}],"game_record":[[3,3,5]]}})");
    const Dice& dice = *table.system->_resultDice;
    bool lit = false;
    for (int frame = 0; frame < 60 * 5 && !table.MessageShown(); ++frame) {
        table.t.Frames(1);
        for (int type : {Constants::total_number_11, Constants::pair_3}) {
            DiceSlotItem& spot = table.Spot(type);
            for (const ui::Widget* marked : {static_cast<const ui::Widget*>(spot._winMark.get()),
                                             static_cast<const ui::Widget*>(spot._paid.get())}) {
                if (!marked->shown()) continue;
                lit = true;
                for (const auto& die : dice._thrownDice) {
                    EXPECT_FALSE(die->shown() && die->rect.Overlaps(marked->rect))
                        << GameTypeName(type) << " at frame " << frame;
                }
            }
        }
    }
    EXPECT_TRUE(lit);
    ASSERT_TRUE(table.MessageShown());
    for (int type : {Constants::total_number_11, Constants::pair_3}) EXPECT_TRUE(TestTable::Shown(table.Spot(type)._paid));
}

TEST(KobalSystem, RecordWithNoViewLeftSaysSo) {
    TestTable table;  // the session started with no record views
    table.Tap(*table.Object("Table/BtnWinRate").GetComponent<ui::Button>());
    EXPECT_TRUE(table.MessageShown());
    EXPECT_EQ(table.MessageTitle(), KobalSystem::kNoViews);
    EXPECT_FALSE(TestTable::Shown(table.Spot(Constants::big)._winRate));  // no rates shown
}

TEST(KobalSystem, LaterMessageDoesNotCancelAnEarlierHide) {
    TestTable table;
    table.system->OnMessage("LOW BALANCE.", "", 1.0f);
    table.t.Advance(0.5);
    table.system->OnMessage("YOU WIN", "$ 2,000", 2.0f);
    EXPECT_EQ(table.MessageTitle(), "YOU WIN");
    EXPECT_EQ(table.system->_messageText->text(), "$ 2,000");
    table.t.Advance(0.49);
    EXPECT_TRUE(table.MessageShown());
    table.t.Advance(0.01);
    EXPECT_FALSE(table.MessageShown());
    table.t.Advance(1.4);
    table.system->OnMessage("PLEASE BET.", "", 5.0f);
    table.t.Advance(0.1);  // the second message's hide
    EXPECT_FALSE(table.MessageShown());
}

TEST(KobalSystem, ShownBlockerKeepsTapsOffSpotsAndButtons) {
    TestTable table;
    table.TapChip(1);
    table.TapSpot(Constants::big);
    table.system->_colliderTop->gameObject().SetActive(true);
    EXPECT_EQ(table.TapSpot(Constants::big), table.system->_colliderTop.get());
    table.TapClear();
    table.TapChip(2);
    EXPECT_EQ(table.session->TotalBet(), 1'000);
    EXPECT_EQ(table.session->BetType, 1);
}

// Hundreds of seeded taps anywhere on the table, with rounds settling in between: the
// chips on the table always add up to what the balance lost.
TEST(KobalSystem, BalanceAndBetAlwaysAddUpToTheBalanceBeforeTheRound) {
    TestTable table(3'000'000);
    std::mt19937 random(20261222);
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    int rounds = 0, rebets = 0, clears = 0;

    for (int step = 0; step < 400; ++step) {
        int roll = pick(20);
        std::string action;
        if (roll < 9) {
            action = "spot";
            table.TapSpot(pick(Constants::Max));
        } else if (roll < 11) {
            action = "chip";
            table.TapChip(pick(5) + 1);
        } else if (roll < 15) {
            action = "rebet";
            rebets += table.TapRebet() == table.system->_btnRebet.get() ? 1 : 0;
        } else if (roll < 17) {
            action = "clear";
            clears += table.TapClear() == table.system->_btnClearBets.get() ? 1 : 0;
        } else if (roll < 18) {
            action = "point";
            ui::Canvas::Tap(table.t.engine,
                            {static_cast<float>(pick(1280)), static_cast<float>(pick(720))});
        } else {
            action = "round";
            std::int64_t won = pick(3) == 0 ? 1000 * std::int64_t{pick(200)} : 0;
            EndRound(table, won);
            ++rounds;
        }
        const KobalLocalDB& s = *table.session;
        ASSERT_EQ(s.TotalBalance() + s.TotalBet(), s.BeforeBalance()) << "step " << step << " " << action;
        ASSERT_GE(s.TotalBalance(), 0) << "step " << step;
        std::int64_t onSpots = 0;
        for (int type = 0; type < Constants::Max; ++type) onSpots += table.LabelStake(type);
        ASSERT_EQ(onSpots, s.TotalBet()) << "step " << step << " " << action;
        if (!table.system->isNewBet()) {
            ASSERT_EQ(HistoryTotal(*table.system), s.TotalBet()) << "step " << step;
        }
        ASSERT_EQ(table.system->_totalBalance->text(), platform::MoneyText(s.TotalBalance()));
    }
    EXPECT_GT(rounds, 5);
    EXPECT_GT(rebets, 5);
    EXPECT_GT(clears, 5);
}

// Everything a chip changes: the money, the history and new-bet state, every spot's chips,
// the labels, the chip buttons and the controls.
std::string TableState(TestTable& table) {
    const KobalLocalDB& s = *table.session;
    std::string out = std::to_string(s.TotalBalance()) + " " + std::to_string(s.TotalBet()) + " " +
                      std::to_string(s.BeforeBalance()) + " " + std::to_string(s.BeforeTotalBet()) +
                      " new=" + std::to_string(table.system->isNewBet()) + " history=";
    for (const auto& [type, amount] : table.system->betHistory())
        out += std::to_string(type) + ":" + std::to_string(amount) + ",";
    out += " spots=";
    for (int type = 0; type < Constants::Max; ++type) out += table.ChipLabel(type) + "|";
    out += " labels=" + table.system->_totalBalance->text() + "/" + table.system->_totalBet->text() +
           " chip=" + std::to_string(s.BetType) + " buttons=";
    for (int kind = 1; kind <= 5; ++kind) {
        out += table.Chip(kind).look() == ui::ButtonLook::Normal ? 'E' : 'd';
        out += TestTable::Shown(table.system->_chipSelecter->chipOutLines[static_cast<std::size_t>(kind - 1)])
                   ? 'o'
                   : '-';
    }
    return out + " controls=" + Controls(table);
}

// Each undo takes back one step, chip, rebet or double, and leaves the table exactly as it
// was before that step; past the round's first step it does nothing.
TEST(KobalSystem, UndoStepsBackThroughTheRoundsChipsRebetAndDouble) {
    ServedTable served(2'000'000);
    TestTable& table = served.table;
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapChip(1);
    table.TapSpot(Constants::total_number_7);
    ASSERT_TRUE(served.Round());

    std::vector<std::string> states{TableState(table)};
    served.TapUndo();  // after a round: nothing until a chip is placed
    EXPECT_EQ(TableState(table), states.back());
    table.TapRebet();
    states.push_back(TableState(table));
    table.TapSpot(Constants::odd);
    states.push_back(TableState(table));
    table.TapSpot(Constants::odd);
    states.push_back(TableState(table));
    served.TapDouble();
    states.push_back(TableState(table));
    EXPECT_EQ(table.session->TotalBet(), 2 * (10'000 + 1'000 + 2'000));
    EXPECT_EQ(table.ChipLabel(Constants::big), "22");

    while (states.size() > 1) {
        states.pop_back();
        served.TapUndo();
        ASSERT_EQ(TableState(table), states.back()) << "undo back to step " << states.size() - 1;
    }
    served.TapUndo();
    EXPECT_EQ(TableState(table), states.back());
    EXPECT_FALSE(table.MessageShown());

    // The history is the last round's again: a rebet puts it back.
    table.TapRebet();
    EXPECT_EQ(table.ChipLabel(Constants::big), "2");
    EXPECT_EQ(table.ChipLabel(Constants::total_number_7), "1");
    EXPECT_EQ(table.session->TotalBet(), 11'000);
}

// A chip that took the balance below the selected chip stepped the selection down; taking
// it back selects that chip again.
TEST(KobalSystem, UndoOfAChipTheBalanceCoveredOnlyOnceSelectsItAgain) {
    TestTable table(1'100'000);
    const std::string before = (table.TapChip(4), TableState(table));
    table.TapSpot(Constants::big);
    ASSERT_EQ(table.session->BetType, 3);
    table.system->OnClickUndo();
    EXPECT_EQ(TableState(table), before);
    EXPECT_EQ(table.session->BetType, 4);
}

TEST(KobalSystem, UndoAndDoubleAreRefusedWhileTheBlockerIsUp) {
    TestTable table;
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.system->_colliderTop->gameObject().SetActive(true);
    const std::string before = TableState(table);
    table.system->OnClickUndo();
    table.system->OnClickDouble();
    EXPECT_EQ(TableState(table), before);
    EXPECT_FALSE(table.MessageShown());
}

// UNDO looks lit exactly when there is a chip to take back.
TEST(KobalSystem, UndoLooksLitOnlyWithAChipToTakeBack) {
    TestTable table;
    auto lit = [&] { return table.system->_btnUndo->look() == ui::ButtonLook::Normal; };
    EXPECT_FALSE(lit());
    table.TapChip(1);
    table.TapSpot(Constants::big);
    EXPECT_TRUE(lit());
    table.Tap(*table.system->_btnUndo);
    EXPECT_EQ(table.session->TotalBet(), 0);
    EXPECT_FALSE(lit());
}

// A chip or a spot tapped that the balance cannot cover says so, and takes nothing.
TEST(KobalSystem, ATapTheBalanceCannotCoverSaysLowBalance) {
    struct Case {
        const char* name;
        std::int64_t balance;
        bool spot;  // a spot tapped, else the 10,000 chip
        bool says;
    };
    const Case cases[] = {
        {"no chips, a spot", 0, true, true},
        {"no chips, a chip", 0, false, true},
        {"a chip above the balance", 5'000, false, true},
        {"a spot the chip is covered on", 5'000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTable table(c.balance);
        if (c.spot) {
            table.TapSpot(Constants::big);
        } else {
            table.TapChip(2);
        }
        EXPECT_EQ(table.MessageShown() && table.MessageTitle() == KobalSystem::kLowBalance, c.says);
        EXPECT_EQ(table.session->TotalBet(), c.says ? 0 : 1'000);
    }
}

TEST(KobalSystem, DoubleNeedsTheBalanceToCoverEveryStake) {
    struct Case {
        const char* name;
        std::int64_t balance;
        bool doubles;
    };
    const Case cases[] = {
        {"covered with room", 100'000, true},
        {"covered exactly", 60'000, true},
        {"short by one chip", 59'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTable table(c.balance);
        table.TapChip(2);
        table.TapSpot(Constants::big);
        table.TapSpot(Constants::pair_3);
        table.TapChip(1);
        for (int i = 0; i < 10; ++i) table.TapSpot(Constants::single_6);
        const std::string before = TableState(table);
        // The button looks lit exactly when a tap doubles.
        EXPECT_EQ(table.system->_btnDouble->look() == ui::ButtonLook::Normal, c.doubles);
        table.Tap(*table.system->_btnDouble);
        if (c.doubles) {
            EXPECT_EQ(table.session->TotalBet(), 60'000);
            EXPECT_EQ(table.session->TotalBalance(), c.balance - 60'000);
            EXPECT_EQ(table.ChipLabel(Constants::big), "22");
            EXPECT_EQ(table.ChipLabel(Constants::single_6), "22");
            EXPECT_EQ(table.system->betHistory().at(Constants::pair_3), 20'000);
            EXPECT_FALSE(table.MessageShown());
        } else {
            EXPECT_EQ(TableState(table), before);
            EXPECT_TRUE(table.MessageShown());
            EXPECT_EQ(table.MessageTitle(), KobalSystem::kLowBalance);
            EXPECT_EQ(table.system->_messageText->text(), "Free chips in the SHOP.");
        }
    }
}

// Seeded taps, undos, doubles, rebets, clears and whole rounds: after every one the chips on
// the table add up to what the balance lost, spot by spot as in the history.
TEST(KobalSystem, UndoAndDoubleKeepBalanceAndBetAddingUpToTheBalanceBeforeTheRound) {
    ServedTable served(5'000'000);
    TestTable& table = served.table;
    std::mt19937 random(20261224);
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    int rounds = 0, undos = 0, doubles = 0;

    for (int step = 0; step < 400; ++step) {
        int roll = pick(20);
        std::string action;
        const std::int64_t betBefore = table.session->TotalBet();
        if (roll < 7) {
            action = "spot";
            table.TapSpot(pick(Constants::Max));
        } else if (roll < 9) {
            action = "chip";
            table.TapChip(pick(5) + 1);
        } else if (roll < 13) {
            action = "undo";
            served.TapUndo();
            undos += table.session->TotalBet() < betBefore ? 1 : 0;
        } else if (roll < 15) {
            action = "double";
            served.TapDouble();
            doubles += table.session->TotalBet() > betBefore ? 1 : 0;
        } else if (roll < 17) {
            action = "rebet";
            table.TapRebet();
        } else if (roll < 18) {
            action = "clear";
            table.TapClear();
        } else {
            action = "round";
            std::int64_t won = pick(3) == 0 ? 1000 * std::int64_t{pick(200)} : 0;
            rounds += served.Round(won) ? 1 : 0;
        }
        const KobalLocalDB& s = *table.session;
        ASSERT_EQ(s.TotalBalance() + s.TotalBet(), s.BeforeBalance()) << "step " << step << " " << action;
        ASSERT_GE(s.TotalBalance(), 0) << "step " << step;
        ASSERT_GE(s.TotalBet(), 0) << "step " << step;
        std::int64_t onSpots = 0;
        for (int type = 0; type < Constants::Max; ++type) {
            onSpots += table.LabelStake(type);
            if (!table.system->isNewBet() && s.TotalBet() > 0) {
                auto entry = table.system->betHistory().find(type);
                ASSERT_EQ(table.LabelStake(type), entry == table.system->betHistory().end() ? 0 : entry->second)
                    << "step " << step << " " << action << " type " << type;
            }
        }
        ASSERT_EQ(onSpots, s.TotalBet()) << "step " << step << " " << action;
        ASSERT_EQ(table.system->_totalBalance->text(), platform::MoneyText(s.TotalBalance()));
    }
    EXPECT_GT(rounds, 5);
    EXPECT_GT(undos, 20);
    EXPECT_GT(doubles, 5);
}

}  // namespace
