#include <gtest/gtest.h>

#include "app/KeyboardPlay.h"
#include "ui/Sprite.h"
#include "board/GameTypeName.h"
#include "protocol/NetworkManager.h"
#include "support/FakeHttpSender.h"
#include "support/TestTable.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::TestTable;

// Runs a frame for the key alone, so keys given in a row act one after another in separate frames.
void Press(TestTable& table, engine::KeyCode key) {
    table.t.engine.input().PressKey(key);
    table.t.Frames(1);
}

TEST(KeyboardPlay, DigitsPickChipsAsTheirButtonsWould) {
    // Enough for the fourth chip but not for the fifth, which the last key press relies on.
    TestTable table(5'000'000);
    Press(table, engine::KeyCode::Alpha1);
    EXPECT_EQ(table.session->BetType, 1);
    Press(table, engine::KeyCode::Alpha4);
    EXPECT_EQ(table.session->BetType, 4);
    Press(table, engine::KeyCode::Alpha5);  // the balance does not cover it: the button is disabled
    EXPECT_EQ(table.session->BetType, 4);
    // Two clicks for three keys: the refused one makes no sound.
    EXPECT_EQ(table.sounds.clips, (std::vector<std::string>{"click", "click"}));
}

TEST(KeyboardPlay, CClearsAndRPutsTheChipsBack) {
    TestTable table;
    // The second chip is worth 10,000 and labels its spot 2.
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
    // R first puts the chips back in time for the roll. Space first finds an empty table, so it
    // shows the message and sends nothing, and R still restores the chips afterwards.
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
        // Queued without a frame between them, unlike Press, so that one frame gets both.
        for (engine::KeyCode key : c.keys) table.t.engine.input().PressKey(key);
        table.t.Frames(1);

        EXPECT_EQ(table.ChipLabel(Constants::big), "2");
        EXPECT_EQ(table.Shown(table.system->_colliderTop), c.rolls);
        EXPECT_EQ(sender.Sent(R"("total_bet":10000)").size(), c.rolls ? 1u : 0u);
        EXPECT_EQ(table.MessageShown() && table.MessageTitle() == "PLEASE BET.", !c.rolls);
        // The manager outlives this pass and was given the address of the local sender, so it must
        // let go before the sender is destroyed.
        network->SetHttpSender(nullptr);
    }
}

TEST(KeyboardPlay, DDoublesAndUOrBackspaceTakeTheLastStepBack) {
    TestTable table;
    table.TapChip(2);
    table.TapSpot(Constants::big);
    table.TapSpot(Constants::odd);
    Press(table, engine::KeyCode::D);
    // Two chips of 10,000 on each of two spots make 40,000; the label has a 2 for each chip.
    EXPECT_EQ(table.ChipLabel(Constants::big), "22");
    EXPECT_EQ(table.session->TotalBet(), 40'000);
    // The doubling is one step over both spots, so a single U goes back to 20,000. The next step
    // back is the chip on odd.
    Press(table, engine::KeyCode::U);
    EXPECT_EQ(table.session->TotalBet(), 20'000);
    Press(table, engine::KeyCode::Backspace);
    EXPECT_EQ(table.ChipLabel(Constants::odd), "");
    EXPECT_EQ(table.session->TotalBet(), 10'000);
    EXPECT_EQ(table.session->TotalBalance(), 990'000);
}

// The first arrow shows the ring where the focus is, the next ones move it over the board as
// it is laid out, and P places the selected chip on the spot in focus.
TEST(KeyboardPlay, ArrowsMoveTheFocusOverTheSpotsAndPPlacesTheChipThere) {
    using K = engine::KeyCode;
    struct Case {
        std::vector<K> keys;
        int placed;
    };
    const Case cases[] = {
        {{K::P}, Constants::small},
        {{K::Right, K::Right, K::P}, Constants::odd},
        {{K::Right, K::Right, K::Down, K::P}, Constants::pair_2},  // the row below, not the one past it
        {{K::Left, K::Left, K::Up, K::P}, Constants::small},  // nothing lies that way
        {{K::Down, K::Down, K::P}, Constants::pair_1},
        {{K::Down, K::Down, K::Down, K::P}, Constants::total_number_5},  // the nearer of the two below
        {{K::Down, K::Down, K::Down, K::Down, K::Right, K::P}, Constants::domino_14},
        {{K::Right, K::Right, K::Right, K::Right, K::Right, K::Right, K::Right, K::Right, K::Right, K::Right,
          K::Right, K::Right, K::Down, K::P},
         Constants::pair_6},
        {{K::Up, K::Down, K::Down, K::Down, K::Down, K::Up, K::P}, Constants::domino_13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GameTypeName(c.placed));
        TestTable table;
        auto& keyboard = *table.Object("KobalSystem/Keyboard").GetComponent<KeyboardPlay>();
        Press(table, K::Alpha2);
        EXPECT_FALSE(keyboard._focus.front()->shown());
        for (K key : c.keys) Press(table, key);
        EXPECT_EQ(table.ChipLabel(c.placed), "2");
        EXPECT_EQ(table.session->TotalBet(), 10'000);
        const ui::Rect spot = table.SpotArea(c.placed).rect;
        for (const auto& ring : keyboard._focus) {
            ASSERT_TRUE(ring->shown());
            EXPECT_LE(ring->rect.x, spot.x);
            EXPECT_GE(ring->rect.right(), spot.right());
            EXPECT_LE(ring->rect.y, spot.y);
            EXPECT_GE(ring->rect.bottom(), spot.bottom());
        }
    }
}

// P is a tap on the spot: under the round's blocker it places nothing.
TEST(KeyboardPlay, PPlacesNothingWhereATapCouldNot) {
    TestTable table;
    Press(table, engine::KeyCode::Alpha2);
    table.system->_colliderTop->gameObject().SetActive(true);
    Press(table, engine::KeyCode::P);
    // Small has the focus at the start, so that is where a chip would have gone.
    EXPECT_EQ(table.ChipLabel(Constants::small), "");
    EXPECT_EQ(table.session->TotalBet(), 0);
}

// Every panel and table button has its key, which taps it.
TEST(KeyboardPlay, LettersOpenThePanelsOfTheirButtons) {
    struct Case {
        engine::KeyCode key;
        const char* panel;
    };
    const Case cases[] = {
        {engine::KeyCode::S, "Stats"},  {engine::KeyCode::F, "Fair"},    {engine::KeyCode::L, "Leaderboard"},
        {engine::KeyCode::O, "Option"}, {engine::KeyCode::H, "Help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        TestTable table;
        engine::GameObject& panel = table.Object(c.panel);
        // Checked first, so that the panel being open afterwards is the key's doing.
        ASSERT_FALSE(panel.activeInHierarchy());
        Press(table, c.key);
        EXPECT_TRUE(panel.activeInHierarchy());
    }
}

// V and B ask the server what RECORD and SHOP ask: a record view, the videos' counters.
TEST(KeyboardPlay, VAndBAskForARecordViewAndTheShopAsTheirButtonsDo) {
    struct Case {
        engine::KeyCode key;
        const char* kind;
    };
    for (const Case& c : {Case{engine::KeyCode::V, "record_view"}, Case{engine::KeyCode::B, "ad_info"}}) {
        SCOPED_TRACE(c.kind);
        TestTable table;
        testing_support::FakeHttpSender sender;
        NetworkManager* network = NetworkManager::Instance();
        network->local_url = "http://127.0.0.1:9/sicbo";
        network->SetHttpSender(&sender);
        table.session->DataShowCount = 3;
        Press(table, c.key);
        // Exactly one request of the kind, so a key that asked twice would fail too.
        EXPECT_EQ(sender.Sent(c.kind).size(), 1u);
        network->SetHttpSender(nullptr);
    }
}

}  // namespace
