#include <gtest/gtest.h>

#include "protocol/NetworkManager.h"
#include "support/FakeHttpSender.h"
#include "support/TestTable.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::TestTable;

void Press(TestTable& table, engine::KeyCode key) {
    table.t.engine.input().PressKey(key);
    table.t.Frames(1);
}

TEST(KeyboardPlay, DigitsPickChipsAsTheirButtonsWould) {
    TestTable table(5'000'000);
    Press(table, engine::KeyCode::Alpha1);
    EXPECT_EQ(table.session->BetType, 1);
    Press(table, engine::KeyCode::Alpha4);
    EXPECT_EQ(table.session->BetType, 4);
    Press(table, engine::KeyCode::Alpha5);  // the balance does not cover it: the button is disabled
    EXPECT_EQ(table.session->BetType, 4);
    EXPECT_EQ(table.sounds.clips, (std::vector<std::string>{"click", "click"}));
}

TEST(KeyboardPlay, CClearsAndRPutsTheChipsBack) {
    TestTable table;
    table.TapChip(2);
    table.TapSpot(Constants::big);
    Press(table, engine::KeyCode::C);
    EXPECT_EQ(table.ChipLabel(Constants::big), "");
    EXPECT_EQ(table.session->TotalBet(), 0);
    Press(table, engine::KeyCode::R);
    EXPECT_EQ(table.ChipLabel(Constants::big), "2");
    EXPECT_EQ(table.session->TotalBet(), 10'000);
}

TEST(KeyboardPlay, KeysDoNothingWhereTheirButtonCannotBeTapped) {
    TestTable table;
    table.sounds.clips.clear();
    Press(table, engine::KeyCode::R);  // no rebet button yet
    Press(table, engine::KeyCode::C);
    EXPECT_TRUE(table.sounds.clips.empty());

    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.system->_colliderTop->gameObject().SetActive(true);  // a round is open
    table.sounds.clips.clear();
    for (engine::KeyCode key :
         {engine::KeyCode::Alpha1, engine::KeyCode::C, engine::KeyCode::Space}) {
        Press(table, key);
    }
    EXPECT_EQ(table.session->BetType, 2);
    EXPECT_EQ(table.ChipLabel(Constants::big), "2");
    EXPECT_TRUE(table.sounds.clips.empty());
}

TEST(KeyboardPlay, SpaceAndEnterPressTheRollButton) {
    TestTable table;
    table.sounds.clips.clear();
    Press(table, engine::KeyCode::Space);
    Press(table, engine::KeyCode::Return);
    EXPECT_EQ(table.sounds.clips, (std::vector<std::string>{"click", "click"}));
}

// Keys pressed within one frame act in the order pressed, as the taps they stand for would.
TEST(KeyboardPlay, KeysOfOneFrameActInTheOrderPressed) {
    struct Case {
        std::vector<engine::KeyCode> keys;
        bool rolls;  // false: "PLEASE BET.", the chips back on the table and no request
    };
    const Case cases[] = {
        {{engine::KeyCode::R, engine::KeyCode::Space}, true},
        {{engine::KeyCode::Space, engine::KeyCode::R}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rolls ? "R, Space" : "Space, R");
        TestTable table;
        testing_support::FakeHttpSender sender;
        NetworkManager* network = NetworkManager::Instance();
        network->local_url = "http://127.0.0.1:9/sicbo";
        network->SetHttpSender(&sender);
        table.TapChip(2);
        table.TapSpot(Constants::big);
        Press(table, engine::KeyCode::C);  // the chips off, kept for a rebet
        for (engine::KeyCode key : c.keys) table.t.engine.input().PressKey(key);
        table.t.Frames(1);

        EXPECT_EQ(table.ChipLabel(Constants::big), "2");
        EXPECT_EQ(table.Shown(table.system->_colliderTop), c.rolls);
        EXPECT_EQ(sender.Sent(R"("total_bet":10000)").size(), c.rolls ? 1u : 0u);
        EXPECT_EQ(table.MessageShown() && table.MessageTitle() == "PLEASE BET.", !c.rolls);
        network->SetHttpSender(nullptr);
    }
}

TEST(KeyboardPlay, DDoublesAndUOrBackspaceTakeTheLastStepBack) {
    TestTable table;
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapSpot(Constants::odd);
    Press(table, engine::KeyCode::D);
    EXPECT_EQ(table.ChipLabel(Constants::big), "22");
    EXPECT_EQ(table.session->TotalBet(), 40'000);
    Press(table, engine::KeyCode::U);
    EXPECT_EQ(table.session->TotalBet(), 20'000);
    Press(table, engine::KeyCode::Backspace);
    EXPECT_EQ(table.ChipLabel(Constants::odd), "");
    EXPECT_EQ(table.session->TotalBet(), 10'000);
    EXPECT_EQ(table.session->TotalBalance(), 990'000);
}

}  // namespace
