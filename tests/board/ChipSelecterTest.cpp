/*
 * Checks which chip is selected as the balance changes and as chips are tapped. The selected kind
 * lives in the session's BetType, 0 for none, while the buttons and outlines show it on screen;
 * Row folds those into one short string so that both sides can be compared. The tests reach the
 * selecter through Init, UpdateData and taps on chips and spots.
 */
#include <gtest/gtest.h>

#include "support/TestTable.h"
#include "ui/Sprite.h"

namespace {

using testing_support::TestTable;

// Which chips are enabled and which outline shows, as "11100 2": kinds 1 to 5, then the
// outlined kind (0 for none).
std::string Row(TestTable& table) {
    std::string row;
    int outlined = 0;
    for (int kind = 1; kind <= 5; ++kind) {
        const ui::Button& chip = table.Chip(kind);
        bool enabled = chip.isEnabled();
        EXPECT_EQ(chip.look(), enabled ? ui::ButtonLook::Normal : ui::ButtonLook::Disabled);
        row += enabled ? '1' : '0';
        // Kinds count from 1 but the outlines are stored from 0.
        if (TestTable::Shown(
                table.system->_chipSelecter->chipOutLines[static_cast<std::size_t>(kind - 1)])) {
            // Only the last outline found is reported, so a second one has to be caught here.
            EXPECT_EQ(outlined, 0) << "two outlines";
            outlined = kind;
        }
    }
    return row + " " + std::to_string(outlined);
}

TEST(ChipSelecter, PicksAChipByTheBalanceWhenNoneIsSelected) {
    struct Case {
        std::int64_t balance;
        std::int32_t selected;  // before Init
        std::int32_t chosen;
        const char* row;
    };
    // The rows fit a chip the balance covers ten times, or kind 1 when none is: 99'999 falls just
    // short of ten 10,000 chips and gets kind 1. An existing choice is kept while affordable, and
    // dropped to 0 on an empty balance.
    const Case cases[] = {
        {999, 0, 0, "00000 0"},         {1'000, 0, 1, "10000 1"},
        {99'999, 0, 1, "11000 1"},      {150'000, 0, 2, "11100 2"},
        {999'999, 0, 2, "11100 2"},     {1'000'000, 0, 3, "11110 3"},
        {99'999'999, 0, 4, "11111 4"},  {100'000'000, 0, 5, "11111 5"},
        {500'000'000, 1, 1, "11111 1"}, {0, 3, 0, "00000 0"},
    };
    for (const Case& c : cases) {
        TestTable table(c.balance);
        // Set after the table is built, because building it may already have selected a chip, and
        // before Init, which reads it.
        table.session->BetType = c.selected;
        table.system->_chipSelecter->Init();
        EXPECT_EQ(table.session->BetType, c.chosen) << c.balance;
        EXPECT_EQ(Row(table), c.row) << c.balance;
    }
}

TEST(ChipSelecter, StepsSelectionDownWhenBalanceFalls) {
    TestTable table(5'000'000);
    table.TapChip(4);
    table.session->TakeServerBalance(50'000);
    table.system->_chipSelecter->UpdateData();
    // Stepping down takes the highest chip still affordable, here 10,000 out of 50'000, where a
    // fresh pick by Init would give kind 1.
    EXPECT_EQ(table.session->BetType, 2);
    EXPECT_EQ(Row(table), "11000 2");
}

TEST(ChipSelecter, PlacingChipsUntilTheBalanceRunsOutStepsDownToNothing) {
    TestTable table(1'000'000 + 120'000 + 3'000);
    table.TapChip(4);
    ASSERT_EQ(table.session->BetType, 4);

    std::vector<std::pair<std::int32_t, std::string>> seen;
    // The limit of 20 ends the loop even if the selection never reaches 0.
    for (int tap = 0; tap < 20 && table.session->BetType != 0; ++tap) {
        table.TapSpot(Constants::big);
        seen.emplace_back(table.session->BetType, Row(table));
    }
    // Each entry is the state after a tap. The first stakes 1'000'000 and leaves 123'000, so kind
    // 3 is next; that leaves 23'000 for two chips of kind 2, then 3'000 for three of kind 1.
    const std::vector<std::pair<std::int32_t, std::string>> expected{
        {3, "11100 3"}, {2, "11000 2"}, {2, "11000 2"}, {1, "10000 1"},
        {1, "10000 1"}, {1, "10000 1"}, {0, "00000 0"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(table.session->TotalBalance(), 0);
    EXPECT_EQ(table.session->TotalBet(), 1'123'000);
    // One digit per chip, its kind, in the order they were placed.
    EXPECT_EQ(table.ChipLabel(Constants::big), "4322111");

    // With nothing selected, a tap on a spot must leave the bet unchanged.
    table.TapSpot(Constants::big);
    EXPECT_EQ(table.session->TotalBet(), 1'123'000);
}

TEST(ChipSelecter, TappingAChipSelectsItAndMovesTheOutline) {
    TestTable table(2'000'000);
    table.TapChip(1);
    EXPECT_EQ(table.session->BetType, 1);
    EXPECT_EQ(Row(table), "11110 1");
    table.TapChip(4);
    EXPECT_EQ(table.session->BetType, 4);
    EXPECT_EQ(Row(table), "11110 4");
}

TEST(ChipSelecter, DisabledChipsLetTapsThroughAndUncoveredOnesKeepTheSelection) {
    TestTable table(20'000);
    // The disabled chip must not be the object that receives the tap; the selection stays at the
    // kind 1 picked for 20'000.
    EXPECT_NE(table.TapChip(5), &table.Chip(5));
    EXPECT_EQ(table.session->BetType, 1);

    // Still enabled from a richer moment: the tap hides the outlines and changes nothing.
    table.Chip(3).SetIsEnabled(true);
    table.TapChip(3);
    EXPECT_EQ(table.session->BetType, 1);
    for (const auto& outline : table.system->_chipSelecter->chipOutLines) {
        EXPECT_FALSE(TestTable::Shown(outline));
    }
}

TEST(ChipSelecter, ChipButtonsSoundOnTap) {
    TestTable table;
    table.TapChip(2);
    // The whole list is compared, so an extra sound fails as well as a missing one.
    EXPECT_EQ(table.sounds.clips, (std::vector<std::string>{"click"}));
}

}  // namespace
