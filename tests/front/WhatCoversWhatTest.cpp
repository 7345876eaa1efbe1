// What may cover what on the table, over the rectangles the scene is drawn from: a spot's
// chips leave its title, its rules' captions and its payout line in sight, what it paid
// leaves its title, and the message strip clears the window of an open panel.
#include <gtest/gtest.h>

#include <string>

#include "engine/GameObject.h"
#include "board/GameTypeName.h"
#include "support/TestTable.h"
#include "ui/Sprite.h"

namespace {

using testing_support::TestTable;

const ui::Label& Caption(TestTable& table, int type, const char* name) {
    return *table.Spot(type).gameObject().Find(name)->GetComponent<ui::Label>();
}

TEST(WhatCoversWhat, ASpotsChipsAndWhatItPaidLeaveItsTextsInSight) {
    TestTable table;
    for (int type = 0; type < Constants::Max; ++type) {
        SCOPED_TRACE(GameTypeName(type));
        const ui::Rect chips = table.Spot(type)._chipFont->rect;
        const ui::Rect spot = table.SpotArea(type).rect;
        EXPECT_GE(chips.x, spot.x);
        EXPECT_LE(chips.right(), spot.right());
        EXPECT_GE(chips.height, 20);  // room for a stack
        for (const char* name : {"Title", "Label", "Detail", "BetScale"}) {
            const ui::Label& caption = Caption(table, type, name);
            if (caption.text().empty() && std::string(name) != "BetScale") continue;
            EXPECT_FALSE(chips.Overlaps(caption.rect)) << name << " \"" << caption.text() << "\"";
        }
        EXPECT_FALSE(table.Spot(type)._paid->rect.Overlaps(Caption(table, type, "Title").rect));
    }
}

struct PanelCase {
    const char* panel;
    bool messageFirst;  // the message shown before the panel opens
};

class StripOverPanels : public testing::TestWithParam<PanelCase> {};

TEST_P(StripOverPanels, ClearTheOpenPanelsWindowAndGoBackOnceItCloses) {
    const PanelCase& c = GetParam();
    TestTable table;
    engine::GameObject& panel = table.Object(c.panel);
    const ui::Rect window = panel.Find("Window")->GetComponent<ui::Sprite>()->rect;
    const ui::Rect& strip = table.system->_messageBack->rect;
    const ui::Rect acrossTheTable = strip;
    if (c.messageFirst) table.system->OnMessage(lang::Text("NO CHIPS"), lang::Text("Come back later."), 5.0f);
    panel.SetActive(true);
    table.t.Frames(1);
    if (!c.messageFirst) table.system->OnMessage(lang::Text("VERIFIED"), lang::Text("The roll checks out."), 5.0f);
    table.t.Frames(1);
    ASSERT_TRUE(table.MessageShown());
    EXPECT_FALSE(strip.Overlaps(window));
    for (const ui::Label* label : {table.system->_message.get(), table.system->_messageText.get()}) {
        EXPECT_GE(label->rect.y, strip.y);
        EXPECT_LE(label->rect.bottom(), strip.bottom());
    }
    panel.SetActive(false);
    table.t.Frames(1);
    EXPECT_EQ(strip, acrossTheTable);
}

INSTANTIATE_TEST_SUITE_P(WhatCoversWhat, StripOverPanels,
                         testing::Values(PanelCase{"Shop", false}, PanelCase{"Fair", false},
                                         PanelCase{"Option", true}, PanelCase{"Popup", false},
                                         PanelCase{"Stats", true}, PanelCase{"Leaderboard", false}),
                         [](const testing::TestParamInfo<PanelCase>& info) {
                             return std::string(info.param.panel) + (info.param.messageFirst ? "Later" : "First");
                         });

}  // namespace
