/*
 * Works the shop and the video overlay through taps, keys and steps of time, then reads back label
 * texts, active states and the kinds of payment requests sent. OpenShop comes first in the tests
 * that use the panel, as it supplies the view counts and the renewal time. A video played to its
 * end leads to an "ad_view" request, while one closed early, by button or back key, leads to none.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/VideoOverlay.h"
#include "services/ShopManager.h"
#include "ui/Label.h"
#include "support/ShopTable.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::ShopTable;
using Kinds = std::vector<std::string>;

// Looks its objects up by scene path on each call, so the names and the overlay's children have to
// stay as they are in the scene.
struct OverlayTable : ShopTable {
    OverlayTable() : ShopTable({0, 5, true}) {}

    VideoOverlay& Overlay() { return *table.Object("VideoOverlay").GetComponent<VideoOverlay>(); }
    bool Playing() { return Overlay()._screen->activeSelf(); }
    std::string Countdown() { return Overlay()._countdown->text(); }
    void Close() { table.Tap(*table.Object("VideoOverlay/Screen/BtnClose").GetComponent<ui::Button>()); }
};

TEST(ShopPanel, LiesInTheDesignSpaceAndItsButtonBesideTheOthersOnTheBar) {
    ShopTable shop;
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    for (const ui::Widget* widget : shop.Shop().gameObject().GetComponentsInChildren<ui::Widget>()) {
        const ui::Rect& r = widget->rect;
        // Edges may lie exactly on the border of the design space.
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.right() <= ui::kDesignWidth && r.bottom() <= ui::kDesignHeight)
            << widget->gameObject().name();
    }
    // The shop is closed before the bar's button is tapped, because an open shop's blocker takes
    // the taps meant for the table below.
    shop.Shop().BackButtonClick();
    ui::Button& button = *shop.table.Object("Table/BtnShop").GetComponent<ui::Button>();
    for (const char* other : {"Table/BtnWinRate", "Table/DataShowCount", "Table/BtnOption"}) {
        const ui::Rect& a = button.rect;
        const ui::Rect& b = shop.table.Object(other).GetComponent<ui::Widget>()->rect;
        // Two rectangles overlap only if they do so on both axes; with strict comparisons, buttons
        // that merely share an edge pass.
        EXPECT_FALSE(a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom()) << other;
    }
    EXPECT_EQ(shop.table.Tap(button), &button);
}

TEST(ShopPanel, OpensOverTheTableWithTheChipsClearedAndClosesWithItsBackButton) {
    ShopTable shop;
    shop.table.TapChip(1);
    shop.table.TapSpot(Constants::big);
    ASSERT_EQ(shop.table.session->TotalBalance(), ShopTable::kBalance - 1000);
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    // The 1000 was taken off the balance when the chip was laid, before any round, so clearing the
    // chips has to give it back.
    EXPECT_EQ(shop.table.session->TotalBalance(), ShopTable::kBalance);
    EXPECT_EQ(shop.table.ChipLabel(Constants::big), "");
    // TapSpot returns what took the tap: the shop's blocker while the shop is open, the spot's own
    // area once it is closed.
    EXPECT_EQ(shop.table.TapSpot(Constants::big), shop.Shop().GetComponent<ui::InputBlocker>());

    shop.table.Tap(*shop.Shop().gameObject().Find("BtnBack")->GetComponent<ui::Button>());
    EXPECT_FALSE(shop.Shop().gameObject().activeSelf());
    EXPECT_EQ(shop.table.TapSpot(Constants::big), &shop.table.SpotArea(Constants::big));
}

TEST(ShopPanel, SaysWhatAVideoPaysAndWhenTheViewsRenew) {
    struct Case {
        std::int64_t reward;
        engine::TimeSpan remain;
        const char* text;
    };
    using std::chrono::minutes;
    using std::chrono::seconds;
    // A reward of 0 leaves the amount out of the text. 125 minutes are split into 2 h 5 min,
    // anything under a minute gets words instead of "0 min", and a time already past reads as
    // renewed now.
    const Case cases[] = {
        {0, minutes(125), "A video watched to the end pays chips.\nViews renew in 2 h 5 min."},
        {100'000, minutes(59), "Each video watched to the end pays $ 100,000.\nViews renew in 59 min."},
        {100'000, seconds(30), "Each video watched to the end pays $ 100,000.\nViews renew in under a minute."},
        {100'000, seconds(-1), "Each video watched to the end pays $ 100,000.\nThe views are renewed now."},
    };
    for (const Case& c : cases) EXPECT_EQ(ShopManager::TermsText(c.reward, c.remain), c.text);

    ShopTable shop;
    shop.OpenShop(3, 5, "2026-12-22 14:05:00");
    shop.table.t.Frames(1);
    EXPECT_EQ(shop.Shop().labelTerms->text(), "A video watched to the end pays chips.\nViews renew in 2 h 5 min.");
    // A video booked: its answer says what it paid, which the shop says from then on.
    shop.table.system->Payment("", "ad_view");
    // Answers the newest payment request, the ad_view just made. The label is read after a further
    // frame.
    testing_support::FakeHttpSender::Answer(
        *shop.sender.Sent(R"("cmd":"payment")").back(),
        R"({"cmd":"payment","data":{"state":"success","money":100000,"total_money":1100000,"ad_view_max":5,)"
        R"("ad_view_count":2,"record_view_count":3,"ad_view_renewal_time":"2026-12-22 14:05:00","svr_date":"2026-12-22 12:00:00"}})");
    shop.table.t.Frames(1);
    EXPECT_EQ(shop.Shop().labelTerms->text(), "Each video watched to the end pays $ 100,000.\nViews renew in 2 h 5 min.");
    // Settings hold the bare digits; the dollar sign and the commas belong to the label's text.
    EXPECT_EQ(shop.table.t.settings.GetString(KobalSystem::kAdRewardKey), "100000");
}

TEST(VideoOverlay, PlaysTheVideoOverEverythingAndBooksItAtTheEnd) {
    OverlayTable shop;
    EXPECT_EQ(shop.videos->presenter(), &shop.Overlay());
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    shop.TapEntry();
    ASSERT_TRUE(shop.Playing());
    EXPECT_EQ(shop.Countdown(), "5");
    auto* screen = shop.Overlay()._screen->GetComponent<ui::InputBlocker>();
    // The screen takes a tap aimed at the entry that started the video, so the entry cannot be
    // tapped again while it plays.
    EXPECT_EQ(ui::Canvas::TapTarget(shop.table.t.engine, ui::Canvas::CenterOf(*shop.Entry().col)), screen);
    EXPECT_GT(screen->depth, shop.table.system->_message->depth);
    shop.table.t.Advance(1);
    EXPECT_EQ(shop.Countdown(), "4");
    // 4.9 of the 5 seconds are over and 0.1 is left, yet the countdown reads 1: it rounds up.
    // Nothing has been booked by then.
    shop.table.t.Advance(3.9);
    EXPECT_EQ(shop.Countdown(), "1");
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
    shop.table.t.Advance(0.1);
    EXPECT_FALSE(shop.Playing());
    // The overlay is already closed at 5 seconds; one more frame is run before the booking is
    // looked for.
    shop.table.t.Frames(1);
    EXPECT_EQ(shop.PaymentKinds(), (Kinds{"ad_info", "ad_view"}));
}

TEST(VideoOverlay, ClosingEarlyIsASkipAndTheNextVideoCanStillBeWatched) {
    OverlayTable shop;
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    shop.TapEntry();
    shop.table.t.Advance(2);
    shop.Close();
    EXPECT_FALSE(shop.Playing());
    // Runs well past the 3 seconds that were left, to show that a closed video does not finish in
    // the background and get booked.
    shop.table.t.Advance(5);
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
    EXPECT_EQ(shop.Caption(), "VIEW(3/5)");

    shop.TapEntry();
    EXPECT_TRUE(shop.Playing());
    // The second video starts from the full 5 seconds, not from where the first was closed.
    EXPECT_EQ(shop.Countdown(), "5");
    shop.table.t.Advance(5.1);
    EXPECT_EQ(shop.PaymentKinds(), (Kinds{"ad_info", "ad_view"}));
}

TEST(VideoOverlay, TheBackKeyClosesTheVideoAloneAsASkip) {
    OverlayTable shop;
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    shop.TapEntry();
    shop.table.t.Advance(1);
    ASSERT_TRUE(shop.Playing());
    shop.table.t.engine.input().PressKey(engine::KeyCode::Escape);
    // The key is handled during this frame. One press may close one layer only, so the video goes
    // and the shop stays.
    shop.table.t.Frames(1);
    EXPECT_FALSE(shop.Playing());
    EXPECT_TRUE(shop.table.system->shop->gameObject().activeSelf());  // the shop under it stays
    shop.table.t.Advance(5);
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
}

}  // namespace
