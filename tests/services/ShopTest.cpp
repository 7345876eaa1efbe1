/*
 * Checks the shop entry that trades watched videos for chips, from its caption and countdown to
 * the payment requests it sends. ShopTable opens the shop at 12:00:00 on 2026-12-22 with given
 * views and renewal time, which already sends one "ad_info" request. Tests then tap the entry,
 * advance time and, where needed, play the server's part through AnswerPayment. PaymentKinds lists
 * the requests so far, so an unchanged list proves that a tap or a video asked for nothing.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "services/RewardedAds.h"
#include "services/ShopItem.h"
#include "services/ShopManager.h"
#include "support/ShopTable.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::ShopTable;
using Kinds = std::vector<std::string>;

// Views left win over the renewal time, and the count is shown even when it is above the maximum.
// With none left, a renewal in the future gives a countdown that cannot be tapped; one that is due
// now or already past gives REFRESH.
TEST(ShopItem, CaptionShowsViewsLeftOrTheTimeToTheRenewal) {
    struct Case {
        std::int64_t views;
        const char* renewal;
        const char* caption;
        bool tappable;
    };
    const Case cases[] = {
        {3, "2026-12-22 12:01:30", "VIEW(3/5)", true},
        {1234, "2026-12-22 12:01:30", "VIEW(1234/5)", true},
        {0, "2026-12-22 12:01:30", "00:01:30", false},
        {0, "2026-12-22 13:05:09", "01:05:09", false},
        {0, "2026-12-23 13:00:00", "01:00:00", false},  // whole days are dropped
        {0, "2026-12-22 12:00:00", "REFRESH", true},
        {0, "2026-12-21 12:00:00", "REFRESH", true},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so no countdown or request carries over.
        ShopTable shop;
        shop.OpenShop(c.views, 5, c.renewal);
        EXPECT_TRUE(shop.Shop().gameObject().activeSelf()) << c.renewal;
        EXPECT_EQ(shop.Caption(), c.caption) << c.views << " " << c.renewal;
        EXPECT_EQ(shop.Tappable(), c.tappable) << c.views << " " << c.renewal;
    }
}

TEST(ShopItem, CountdownStepsOncePerSecondOfRealTimeAndIgnoresTaps) {
    ShopTable shop;
    shop.OpenShop(0, 5, "2026-12-22 12:01:30");
    shop.table.t.engine.time().SetTimeScale(0);  // a paused game does not stop the clock
    // Together with the next step this makes exactly one second: the caption must hold until then
    // and not change early.
    shop.table.t.Advance(0.99);
    EXPECT_EQ(shop.Caption(), "00:01:30");
    shop.table.t.Advance(0.01);
    EXPECT_EQ(shop.Caption(), "00:01:29");
    shop.table.t.Advance(60);
    EXPECT_EQ(shop.Caption(), "00:00:29");
    // TapEntry returns the area that took the tap; during the countdown it must be some other than
    // the entry's, and no request follows.
    EXPECT_NE(shop.TapEntry(), shop.Entry().col.get());
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
}

// Renewal is two seconds away. At two seconds the entry opens with 0 left, but its tap sends
// nothing; at three the time has passed and the tap asks again.
TEST(ShopItem, RefreshIsTappableAtTheRenewalButAsksOnlyOnceItHasPassed) {
    ShopTable shop;
    shop.OpenShop(0, 5, "2026-12-22 12:00:02");
    shop.table.t.Advance(1);
    EXPECT_EQ(shop.Caption(), "00:00:01");
    shop.table.t.Advance(1);
    EXPECT_EQ(shop.Caption(), "REFRESH");
    EXPECT_EQ(shop.Countdowns(), 0u);
    EXPECT_EQ(shop.TapEntry(), shop.Entry().col.get());  // remaining time exactly 0
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});

    shop.table.t.Advance(1);
    shop.TapEntry();
    EXPECT_EQ(shop.PaymentKinds(), (Kinds{"ad_info", "ad_info"}));
    // The blocker stays up while the request is out, and the answer takes it down.
    EXPECT_TRUE(shop.table.Shown(shop.table.system->_colliderTop));
    shop.AnswerPayment(5, 5, "2026-12-23 12:00:03", 1'000'000, "2026-12-22 12:00:03");
    EXPECT_EQ(shop.Caption(), "VIEW(5/5)");
    EXPECT_TRUE(shop.Tappable());
    EXPECT_FALSE(shop.table.Shown(shop.table.system->_colliderTop));
}

// Each update has to replace the running countdown, not start another beside it.
TEST(ShopItem, RefreshingTwiceLeavesOneCountdown) {
    ShopTable shop;
    shop.OpenShop(0, 5, "2026-12-22 12:01:30");
    ASSERT_EQ(shop.Countdowns(), 1u);
    shop.Shop().UpdateItems();
    shop.Shop().UpdateItems();
    EXPECT_EQ(shop.Countdowns(), 1u);
    shop.table.t.Advance(1);
    EXPECT_EQ(shop.Caption(), "00:01:29");
}

TEST(ShopItem, HidingTheShopStopsTheCountdown) {
    ShopTable shop;
    shop.OpenShop(0, 5, "2026-12-22 12:01:30");
    shop.table.Tap(*shop.Shop().gameObject().Find("BtnBack")->GetComponent<ui::Button>());
    EXPECT_FALSE(shop.Shop().gameObject().activeSelf());
    EXPECT_EQ(shop.Countdowns(), 0u);
    shop.table.t.Advance(3);
    // Three seconds on, the caption still shows the value it had when the shop was closed.
    EXPECT_EQ(shop.Caption(), "00:01:30");
}

TEST(ShopItem, WithTheShopHiddenAnUpdateOnlyDisablesTheEntry) {
    ShopTable shop;
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    shop.Shop().BackButtonClick();
    // With no views left an open shop would show a countdown. Hidden, it keeps the old caption and
    // starts none.
    shop.table.session->ADViewCount = 0;
    shop.Shop().UpdateItems();
    EXPECT_EQ(shop.Caption(), "VIEW(3/5)");
    EXPECT_FALSE(shop.Entry().col->isEnabled());
    EXPECT_EQ(shop.Countdowns(), 0u);
}

TEST(ShopItem, ViewsBackFromTheServerEndARunningCountdown) {
    ShopTable shop;
    shop.OpenShop(0, 5, "2026-12-22 12:01:30");
    shop.table.session->ADViewCount = 2;
    shop.Shop().UpdateItems();
    // A countdown still running would write its time over the caption during these two seconds.
    shop.table.t.Advance(2);
    EXPECT_EQ(shop.Caption(), "VIEW(2/5)");
    EXPECT_TRUE(shop.Tappable());
}

// Only a video watched to its end sends "ad_view". The other two results leave the request list
// alone and tell the player why.
TEST(RewardedAds, VideoResultDecidesWhetherTheViewIsBooked) {
    struct Case {
        ShowResult result;
        Kinds kinds;
        const char* said;  // on the strip when nothing is booked
    };
    const Case cases[] = {
        {ShowResult::Finished, {"ad_info", "ad_view"}, ""},
        {ShowResult::Skipped, {"ad_info"}, "The video was closed before its end: it pays nothing."},
        {ShowResult::Failed, {"ad_info"}, "The video could not be shown. Please try again."},
    };
    for (const Case& c : cases) {
        ShopTable shop;
        shop.videos->ScriptResults({c.result});
        shop.OpenShop(3, 5, "2026-12-22 12:01:30");
        shop.TapEntry();
        shop.table.t.Advance(0.1);  // a video that does not play to its end says so at once
        if (*c.said != '\0') {
            EXPECT_TRUE(shop.table.MessageShown());
            EXPECT_EQ(shop.table.MessageTitle(), "NO CHIPS");
            EXPECT_EQ(shop.table.system->_messageText->text(), c.said);
        }
        // Gives a finished video time to end. The request is then out but unanswered, so views and
        // balance must not have moved yet.
        shop.table.t.Advance(5.0);
        EXPECT_EQ(shop.PaymentKinds(), c.kinds) << static_cast<int>(c.result);
        EXPECT_EQ(shop.Caption(), "VIEW(3/5)");
        EXPECT_EQ(shop.table.session->TotalBalance(), ShopTable::kBalance);
        EXPECT_EQ(shop.table.t.log.Count("Advertisement is Not Ready"), 0u);
    }
}

TEST(RewardedAds, LastViewWatchedStartsTheCountdown) {
    ShopTable shop;
    shop.OpenShop(1, 5, "2026-12-22 13:00:00");
    shop.TapEntry();
    shop.table.t.Advance(5.1);
    ASSERT_EQ(shop.PaymentKinds(), (Kinds{"ad_info", "ad_view"}));
    // The countdown runs from the server's time in the answer: 13:00:00 - 12:00:05 = 00:59:55. The
    // balance also comes from the answer and is not added up here.
    shop.AnswerPayment(0, 5, "2026-12-22 13:00:00", 1'010'000, "2026-12-22 12:00:05");
    EXPECT_EQ(shop.table.session->TotalBalance(), 1'010'000);
    EXPECT_EQ(shop.table.system->_totalBalance->text(), "$ 1,010,000");
    EXPECT_EQ(shop.Caption(), "00:59:55");
    EXPECT_FALSE(shop.Tappable());
}

TEST(RewardedAds, NoVideoReadyIsOnlyLogged) {
    // With these settings no video becomes ready within the six seconds the test waits.
    ShopTable shop({60, 5});
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    shop.table.t.log.Clear();
    shop.TapEntry();
    shop.table.t.Advance(6);
    EXPECT_EQ(shop.table.t.log.Count("Advertisement is Not Ready"), 1u);
    EXPECT_EQ(shop.table.t.log.lines().front().level, engine::LogLevel::Error);
    EXPECT_EQ(shop.videos->shown(), 0);
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
    EXPECT_FALSE(shop.table.MessageShown());
}

// The video starts while the table exists and ends after it is destroyed, so its result must be
// dropped. The entry outlives the table and still takes a tap, but shows no second video.
TEST(RewardedAds, NeitherAFinishedVideoNorATapReachesATableThatIsGone) {
    ShopTable shop;
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    // Fetched while the table exists, for the tap made after it has gone.
    ShopItem& entry = shop.Entry();
    shop.TapEntry();
    shop.table.t.engine.Destroy(shop.table.system->gameObject());
    shop.table.t.Advance(5.1);  // watched to the end, its table gone
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
    EXPECT_EQ(shop.table.Tap(*entry.col), entry.col.get());
    shop.table.t.Advance(5.1);
    EXPECT_EQ(shop.videos->shown(), 1);
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
}

TEST(RewardedAds, InitialisesTheServiceWithTheGameIdentifierWhenTheSceneStarts) {
    ShopTable shop;
    // The shop has not been opened here, so starting the scene alone must have set up the service.
    EXPECT_EQ(shop.videos->gameId(), RewardedAds::kDefaultGameID);
    EXPECT_TRUE(shop.videos->IsReady(RewardedAds::kPlacement));
}

}  // namespace
