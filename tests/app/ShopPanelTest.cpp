#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/VideoOverlay.h"
#include "support/ShopTable.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::ShopTable;
using Kinds = std::vector<std::string>;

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
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.right() <= ui::kDesignWidth && r.bottom() <= ui::kDesignHeight)
            << widget->gameObject().name();
    }
    shop.Shop().BackButtonClick();
    ui::Button& button = *shop.table.Object("Table/BtnShop").GetComponent<ui::Button>();
    for (const char* other : {"Table/BtnWinRate", "Table/DataShowCount", "Table/BtnOption"}) {
        const ui::Rect& a = button.rect;
        const ui::Rect& b = shop.table.Object(other).GetComponent<ui::Widget>()->rect;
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
    EXPECT_EQ(shop.table.session->TotalBalance(), ShopTable::kBalance);
    EXPECT_EQ(shop.table.ChipLabel(Constants::big), "");
    EXPECT_EQ(shop.table.TapSpot(Constants::big), shop.Shop().GetComponent<ui::InputBlocker>());

    shop.table.Tap(*shop.Shop().gameObject().Find("BtnBack")->GetComponent<ui::Button>());
    EXPECT_FALSE(shop.Shop().gameObject().activeSelf());
    EXPECT_EQ(shop.table.TapSpot(Constants::big), &shop.table.SpotArea(Constants::big));
}

TEST(VideoOverlay, PlaysTheVideoOverEverythingAndBooksItAtTheEnd) {
    OverlayTable shop;
    EXPECT_EQ(shop.videos->presenter(), &shop.Overlay());
    shop.OpenShop(3, 5, "2026-12-22 12:01:30");
    shop.TapEntry();
    ASSERT_TRUE(shop.Playing());
    EXPECT_EQ(shop.Countdown(), "5");
    auto* screen = shop.Overlay()._screen->GetComponent<ui::InputBlocker>();
    EXPECT_EQ(ui::Canvas::TapTarget(shop.table.t.engine, ui::Canvas::CenterOf(*shop.Entry().col)), screen);
    EXPECT_GT(screen->depth, shop.table.system->_message->depth);
    shop.table.t.Advance(1);
    EXPECT_EQ(shop.Countdown(), "4");
    shop.table.t.Advance(3.9);
    EXPECT_EQ(shop.Countdown(), "1");
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
    shop.table.t.Advance(0.1);
    EXPECT_FALSE(shop.Playing());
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
    shop.table.t.Advance(5);
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
    EXPECT_EQ(shop.Caption(), "VIEW(3/5)");

    shop.TapEntry();
    EXPECT_TRUE(shop.Playing());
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
    shop.table.t.Frames(1);
    EXPECT_FALSE(shop.Playing());
    EXPECT_TRUE(shop.table.system->shop->gameObject().activeSelf());  // the shop under it stays
    shop.table.t.Advance(5);
    EXPECT_EQ(shop.PaymentKinds(), Kinds{"ad_info"});
}

}  // namespace
