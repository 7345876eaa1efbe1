// Payment answers with chips on the table or a round under way: the balance stays what the
// server holds less the chips on the table, and an answer never opens a table that
// something else still blocks.
#include <gtest/gtest.h>

#include <string>

#include "support/ShopTable.h"
#include "table/Constants.h"
#include "ui/Button.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::FakeHttpSender;
using testing_support::ShopTable;

constexpr const char* kRenewal = "2026-12-22 12:01:30";

std::size_t GamesSent(const ShopTable& shop) { return shop.sender.Sent(R"("cmd":"game")").size(); }

bool BlockerUp(ShopTable& shop) { return shop.table.Shown(shop.table.system->_colliderTop); }

void TapRoll(ShopTable& shop) { shop.table.Tap(*shop.table.Object("Table/BtnRoll").GetComponent<ui::Button>()); }

TEST(PaymentAnswer, BalanceKeepsTheChipsOnTheTablePaid) {
    struct Case {
        const char* kind;
        std::int64_t serverBalance;
        std::int64_t balance;  // expected
        std::int64_t totalBet;
    };
    const Case cases[] = {
        {"record_view", ShopTable::kBalance, ShopTable::kBalance - 11'000, 11'000},
        {"ad_view", ShopTable::kBalance + 5'000, ShopTable::kBalance + 5'000 - 11'000, 11'000},
        {"record_view", 11'000, 0, 11'000},  // exactly covered: they stay
        {"record_view", 10'999, 10'999, 0},   // the server no longer covers the chips: they go back
        {"record_view", 5'000, 5'000, 0},
    };
    for (const Case& c : cases) {
        ShopTable shop;
        shop.table.session->DataShowCount = 3;
        shop.table.TapChip(2);
        shop.table.TapSpot(Constants::big);
        shop.table.TapChip(1);
        shop.table.TapSpot(Constants::small);
        if (std::string(c.kind) == "record_view") {
            shop.table.system->OnClickWinRate();
        } else {
            shop.table.system->Payment("", c.kind);
        }
        shop.AnswerPayment(3, 5, kRenewal, c.serverBalance);
        const KobalLocalDB& session = *shop.table.session;
        EXPECT_EQ(session.TotalBalance(), c.balance) << c.kind << " " << c.serverBalance;
        EXPECT_EQ(session.TotalBet(), c.totalBet) << c.kind << " " << c.serverBalance;
        EXPECT_EQ(session.BeforeBalance(), c.serverBalance) << c.kind;
        EXPECT_EQ(shop.table.system->_totalBalance->text(), platform::MoneyText(c.balance)) << c.kind;
        EXPECT_EQ(shop.table.LabelStake(Constants::big) + shop.table.LabelStake(Constants::small), c.totalBet);

        shop.table.t.Advance(5.1);  // the view ends, the video's booking is in
        ASSERT_FALSE(BlockerUp(shop)) << c.kind;
        if (c.totalBet == 0) continue;
        TapRoll(shop);
        ASSERT_EQ(GamesSent(shop), 1U) << c.kind;
        const std::string& body = shop.sender.Sent(R"("cmd":"game")")[0]->body();
        EXPECT_NE(body.find(R"("user_money":)" + std::to_string(c.balance) + R"(,"total_bet":11000)"),
                  std::string::npos)
            << body;
    }
}

// A record view's answer held past the view, or lost, while the next round is under way.
TEST(PaymentAnswer, LateOrLostRecordViewLeavesTheRoundsBlockerAndBalanceAlone) {
    for (bool answered : {true, false}) {
        ShopTable shop;
        shop.table.session->DataShowCount = 3;
        shop.table.system->OnClickWinRate();
        shop.table.t.Advance(5.1);
        ASSERT_FALSE(BlockerUp(shop));
        shop.table.TapChip(2);
        shop.table.TapSpot(Constants::big);
        TapRoll(shop);
        ASSERT_EQ(GamesSent(shop), 1U);
        ASSERT_TRUE(BlockerUp(shop));

        if (answered) {
            // Booked before or after the round: the server's balance of it cannot be told.
            shop.AnswerPayment(3, 5, kRenewal, ShopTable::kBalance);
        } else {
            shop.table.t.Advance(10);  // the record view's answer is given up on
        }
        EXPECT_TRUE(BlockerUp(shop)) << answered;
        EXPECT_EQ(shop.table.TapSpot(Constants::small), shop.table.system->_colliderTop.get()) << answered;
        EXPECT_EQ(shop.table.session->TotalBalance(), ShopTable::kBalance - 10'000) << answered;
        EXPECT_EQ(shop.table.session->TotalBet(), 10'000) << answered;
    }
}

// The server may have booked the payment before the round: the round's answer has the balance.
TEST(PaymentAnswer, AnswerAfterARoundSentSinceLeavesTheRoundsBalance) {
    for (const char* kind : {"record_view", "ad_view"}) {
        ShopTable shop;
        shop.table.session->DataShowCount = 3;
        shop.table.TapChip(2);
        shop.table.TapSpot(Constants::big);
        if (std::string(kind) == "record_view") {
            shop.table.system->OnClickWinRate();
        } else {
            shop.table.system->Payment("", kind);
        }
        shop.table.system->OnClickRoll();  // a video's booking holds the taps, not the operation
        ASSERT_EQ(GamesSent(shop), 1U) << kind;
        FakeHttpSender::Answer(*shop.sender.Sent(R"("cmd":"game")")[0],
                               R"({"cmd":"game","data":{"user_money":990000,"total_winnings":0,"dice":[1,2,4],)"
                               R"("game_result":[],"game_record":[[1,2,4]]}})");
        shop.table.t.Advance(10);
        shop.AnswerPayment(3, 5, kRenewal, ShopTable::kBalance + 5'000);
        EXPECT_EQ(shop.table.session->TotalBalance(), 990'000) << kind;
        EXPECT_EQ(shop.table.system->_totalBalance->text(), "$ 990,000") << kind;

        ASSERT_FALSE(BlockerUp(shop)) << kind;
        shop.table.TapChip(2);
        shop.table.TapSpot(Constants::big);
        TapRoll(shop);
        ASSERT_EQ(GamesSent(shop), 2U) << kind;
        EXPECT_NE(shop.sender.Sent(R"("cmd":"game")")[1]->body().find(R"("user_money":980000,"total_bet":10000)"),
                  std::string::npos)
            << kind;
    }
}

// A video that paid says what it paid, over the shop it was watched from.
TEST(PaymentAnswer, AVideoThatPaysSaysWhatItPaid) {
    ShopTable shop;
    shop.table.system->Payment("", "ad_view");
    testing_support::FakeHttpSender::Answer(
        *shop.sender.Sent(R"("cmd":"payment")").back(),
        R"({"cmd":"payment","data":{"state":"success","money":5000,"total_money":1005000,"ad_view_max":5,)"
        R"("ad_view_count":2,"record_view_count":3,"ad_view_renewal_time":")" + std::string(kRenewal) +
            R"(","svr_date":")" + std::string(testing_support::kServerNow) + R"("}})");
    EXPECT_EQ(shop.table.session->TotalBalance(), 1'005'000);
    ASSERT_TRUE(shop.table.MessageShown());
    EXPECT_EQ(shop.table.MessageTitle(), "FREE CHIPS");
    EXPECT_EQ(shop.table.system->_messageText->text(), "+$ 5,000");
}

TEST(PaymentAnswer, WatchedVideoBlocksTheTableUntilItsChipsAreBooked) {
    ShopTable shop;
    shop.table.TapChip(1);
    shop.table.TapSpot(Constants::big);
    shop.table.system->Payment("", "ad_view");
    TapRoll(shop);
    EXPECT_EQ(GamesSent(shop), 0U);
    shop.AnswerPayment(2, 5, kRenewal, ShopTable::kBalance + 5'000);
    EXPECT_FALSE(BlockerUp(shop));
    TapRoll(shop);
    ASSERT_EQ(GamesSent(shop), 1U);
    EXPECT_NE(shop.sender.Sent(R"("cmd":"game")")[0]->body().find(R"("user_money":1004000)"), std::string::npos);
}

}  // namespace
