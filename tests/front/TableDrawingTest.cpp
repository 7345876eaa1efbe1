/*
 * Builds a whole table scene in a DrawnTable, draws it, and judges the resulting pixels with
 * colour predicates instead of comparing against stored images. The regions examined mostly come
 * from the rects of live widgets, so they follow the layout. The order matters throughout: a state
 * change shows in At, Count and Mean only after the next Draw, and tests that compare frames keep
 * the pixel vector that an earlier Draw returned. The later tests also draw the same scene with a
 * second SceneView that has frame reuse off, to check that reused or partly redrawn frames equal
 * whole ones.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "DrawnTable.h"
#include "app/FairPanel.h"
#include "app/front/Art.h"
#include "board/Dice.h"
#include "board/DiceSlotItemList.h"
#include "board/GameTypeName.h"
#include "board/ScoreBoard.h"
#include "board/ScoreItem.h"
#include "services/Loading.h"
#include "ui/Button.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"
#include "ui/Sprite.h"

namespace {

using testing_support::DrawnTable;
using testing_support::Rgb;

// Green and blue must both be low, so white text and gold captions do not count as red.
bool Reddish(Rgb c) {
    return c.r > 0.45f && c.g < 0.3f && c.b < 0.3f;
}
// Green is left open on purpose: only a low red separates blue from white, which has all three
// channels high.
bool Bluish(Rgb c) {
    return c.b > 0.45f && c.r < 0.35f;
}
// The upper bound on blue is what keeps white out, since white passes both the red and the green
// test.
bool Gold(Rgb c) {
    return c.r > 0.85f && c.g > 0.7f && c.b < 0.7f;
}
bool Dark(Rgb c) {
    return c.brightness() < 0.2f;
}

ui::Rect RectOf(const engine::Handle<ui::Label>& label) {
    return label->rect;
}

bool White(Rgb c) {
    return c.brightness() > 0.9f;
}

// Of the white (text) pixels of a region in the frame before, the share still white after.
float WhiteKept(const DrawnTable& drawn, const std::vector<std::uint32_t>& before,
                const ui::Rect& region) {
    // Rect edges are truncated to whole pixels, with right and bottom exclusive. The region must
    // lie inside the frame, because the index into the earlier frame is not checked.
    int white = 0, kept = 0;
    for (int y = static_cast<int>(region.y); y < static_cast<int>(region.bottom()); ++y) {
        for (int x = static_cast<int>(region.x); x < static_cast<int>(region.right()); ++x) {
            // Frames are stored row by row: in a frame 1280 wide, the pixel at x 560, y 700 is at
            // 700 * 1280 + 560 = 896560.
            std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(drawn.width()) +
                             static_cast<std::size_t>(x);
            // Pixels that were not white before are skipped, so white added by the later frame
            // cannot make up for text that was covered.
            if (!White(testing_support::ToRgb(before[at]))) continue;
            ++white;
            kept += White(drawn.At(static_cast<float>(x), static_cast<float>(y))) ? 1 : 0;
        }
    }
    // Guards against a region that misses the text. EXPECT does not stop the function, so the
    // division below still needs its own check for zero.
    EXPECT_GT(white, 40) << "no text in the region before";
    return white > 0 ? static_cast<float>(kept) / static_cast<float>(white) : 0;
}

// The pixels of a region that differ from the frame before.
int ChangedIn(const DrawnTable& drawn, const std::vector<std::uint32_t>& before, const ui::Rect& region) {
    int changed = 0;
    for (int y = static_cast<int>(region.y); y < static_cast<int>(region.bottom()); ++y) {
        for (int x = static_cast<int>(region.x); x < static_cast<int>(region.right()); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(drawn.width()) +
                                   static_cast<std::size_t>(x);
            // Compares the packed pixel values exactly, so the smallest step in one channel counts
            // as a change.
            changed += drawn.raw()[at] != before[at] ? 1 : 0;
        }
    }
    return changed;
}

// Finds the caption by its object name below the spot. Neither the find nor the component is
// checked, so the name must exist on the spot asked for.
ui::Rect CaptionRect(DrawnTable& drawn, int type, const char* caption) {
    return drawn.table.Spot(type).gameObject().Find(caption)->GetComponent<ui::Label>()->rect;
}

TEST(TableDrawing, ChipsStackOnTheSpotInTheirKindsColoursLargestAtTheBottom) {
    DrawnTable drawn;
    const ui::Rect spot = drawn.table.SpotArea(Constants::big).rect;
    drawn.Draw();
    // The bare spot holds neither colour, so whatever is counted after the taps comes from the
    // chips.
    EXPECT_EQ(drawn.Count(spot, Reddish), 0);
    EXPECT_EQ(drawn.Count(spot, Bluish), 0);

    drawn.table.TapChip(2);
    drawn.table.TapSpot(Constants::big);
    drawn.table.TapChip(1);
    drawn.table.TapSpot(Constants::big);
    // One digit for each chip, named by its kind: the 10,000 chip (2) and then the 1,000 chip (1).
    // If this is wrong the pixel checks mean nothing, hence the ASSERT.
    ASSERT_EQ(drawn.table.ChipLabel(Constants::big), "21");
    drawn.Draw();

    // Averages the row of every matching pixel. Rows grow downwards, so a smaller mean is higher
    // on the screen. The floor of 60 pixels keeps a few stray matches from deciding the order.
    auto meanY = [&](bool (*match)(Rgb)) {
        double sum = 0;
        int count = 0;
        for (int y = static_cast<int>(spot.y); y < static_cast<int>(spot.bottom()); ++y) {
            for (int x = static_cast<int>(spot.x); x < static_cast<int>(spot.right()); ++x) {
                if (match(drawn.At(static_cast<float>(x), static_cast<float>(y)))) {
                    sum += y;
                    ++count;
                }
            }
        }
        EXPECT_GT(count, 60);
        return count > 0 ? sum / count : 0.0;
    };
    EXPECT_LT(meanY(Bluish), meanY(Reddish));  // the 1,000 chip sits on the 10,000 one
    // A neighbouring spot stays bare, so the chips went only where they were tapped.
    EXPECT_EQ(drawn.Count(drawn.table.SpotArea(Constants::small).rect, Reddish), 0);
}

TEST(TableDrawing, ATallStackStaysOnItsSpot) {
    // The large balance lets all 69 taps below place a chip.
    DrawnTable drawn(1'000'000'000);
    drawn.table.TapChip(1);
    for (int tap = 0; tap < 9; ++tap) drawn.table.TapSpot(Constants::total_number_10);
    drawn.table.TapChip(5);
    for (int tap = 0; tap < 60; ++tap) drawn.table.TapSpot(Constants::total_number_10);
    drawn.Draw();
    const ui::Rect spot = drawn.table.SpotArea(Constants::total_number_10).rect;
    // A strip 28 high that ends 2 pixels above the spot, so the spot's own top edge is not in it.
    const ui::Rect above{spot.x, spot.y - 30, spot.width, 28};
    // Uses ratios between channels, so shaded chips match as well as bright ones. For example
    // (0.8, 0.4, 0.1) passes, while a gold (0.9, 0.75, 0.4) fails because 0.9 is not above 1.3 *
    // 0.75 = 0.975.
    auto chip = [](Rgb c) { return c.r > 0.3f && c.r > 1.3f * c.g && c.g > 2 * c.b; };  // orange
    EXPECT_GT(drawn.Count(spot, chip), 100);
    EXPECT_EQ(drawn.Count(above, chip), 0);
}

TEST(TableDrawing, ATallStackLeavesTheSpotsTitleInSight) {
    DrawnTable drawn(1'000'000'000);
    const std::vector<std::uint32_t> bare = drawn.Draw();
    drawn.table.TapChip(5);
    for (int tap = 0; tap < 25; ++tap) drawn.table.TapSpot(Constants::small);
    drawn.Draw();
    const ui::Rect spot = drawn.table.SpotArea(Constants::small).rect;
    // Up to three percent of the title's white pixels may be lost before this fails.
    EXPECT_GT(WhiteKept(drawn, bare, CaptionRect(drawn, Constants::small, "Title")), 0.97f);
    auto orange = [](Rgb c) { return c.r > 0.3f && c.r > 1.3f * c.g && c.g > 2 * c.b; };
    EXPECT_GT(drawn.Count(spot, orange), 300);  // the chips are there
}

// At the largest stake a spot can hold, each of the 52 stacks and the stake written on it
// stay inside the spot's outline and off its payout line, which is drawn as it was, and the
// stake is set large enough to read.
TEST(TableDrawing, EveryStakeIsReadInsideItsSpotWithThePayoutLineInSight) {
    DrawnTable drawn;
    // Set before the bare frame is taken, so that both frames show the same payout lines and any
    // changed pixel there comes from the stake.
    drawn.table.system->_ListDiceSlotItem->UpdateGenealogy(std::vector<std::int64_t>(52, 150));
    const std::vector<std::uint32_t> bare = drawn.Draw();
    // Integer division drops the last three digits: 9223372036854775807 becomes
    // 9223372036854775000, the largest whole thousand that fits. Written short in units of 10^15
    // it is the 9223Q expected below.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / 1000 * 1000;
    // All spots are filled before the single draw, so a stack that spilled onto a neighbour's
    // payout line would show there too.
    for (int type = 0; type < Constants::Max; ++type) drawn.table.Spot(type).Rebet(kLargest);
    drawn.Draw();
    for (int type = 0; type < Constants::Max; ++type) {
        SCOPED_TRACE(GameTypeName(type));
        // The plan gives the exact bounds and text size, which pixels alone could not. The payout
        // check at the end of the loop uses the frame really drawn.
        const front::ChipStackPlan plan = drawn.view.PlanChipStack(*drawn.table.Spot(type)._chipFont);
        ASSERT_FALSE(plan.chips.empty());
        EXPECT_EQ(plan.value, "9223Q");
        EXPECT_GE(plan.textSize, 10);
        const front::PixelRegion drawnAt = plan.Bounds();
        const ui::Rect spot = drawn.table.SpotArea(type).rect;
        const ui::Rect payout = CaptionRect(drawn, type, "BetScale");
        const float outline = 2;
        EXPECT_GE(static_cast<float>(drawnAt.x), spot.x + outline);
        EXPECT_GE(static_cast<float>(drawnAt.y), spot.y + outline);
        EXPECT_LE(static_cast<float>(drawnAt.x + drawnAt.w), spot.right() - outline);
        // The lower limit is the top of the payout line and not the spot's bottom edge, which
        // makes it the tighter of the two.
        EXPECT_LE(static_cast<float>(drawnAt.y + drawnAt.h), payout.y);
        EXPECT_EQ(ChangedIn(drawn, bare, payout), 0);
    }
}

// A 10M chip on BIG doubled up to 28 times: each stake drawn makes a few textures at most (its
// text, its plate, its chips at their size) and the same bounded stack, whatever its size.
TEST(TableDrawing, DrawingAStakeCostsTheSameWhateverItsSize) {
    DrawnTable drawn;
    drawn.Draw();
    // The last step is 10,000,000 * 2^28 = 2,684,354,560,000,000, which is well within 64 bits.
    for (int doublings : {0, 1, 10, 20, 28}) {
        SCOPED_TRACE(doublings);
        drawn.table.Spot(Constants::big).Rebet(std::int64_t{10'000'000} << doublings);
        // The counter only has meaning as a difference here: it is read just before the draw, so
        // textures made for earlier stakes in the same view are left out.
        const std::uint64_t before = drawn.view.textures().made();
        drawn.Draw();
        EXPECT_LE(drawn.view.textures().made() - before, 4u);  // its text, plate and chip sizes
        EXPECT_LE(drawn.table.ChipLabel(Constants::big).size(), 32u);
        const front::ChipStackPlan plan = drawn.view.PlanChipStack(*drawn.table.Spot(Constants::big)._chipFont);
        EXPECT_FALSE(plan.chips.empty());
        EXPECT_LE(plan.chips.size(), 64u);
    }
}

// Inside the outline, a band along each side of every spot is left bare by its texts.
TEST(TableDrawing, EveryCaptionFitsItsSpotWithAMargin) {
    DrawnTable drawn;
    drawn.table.system->_ListDiceSlotItem->UpdateGenealogy(std::vector<std::int64_t>(52, 150));
    drawn.Draw();
    auto ink = [](Rgb c) { return c.brightness() > 0.45f; };
    for (int type = 0; type < Constants::Max; ++type) {
        const ui::Rect spot = drawn.table.SpotArea(type).rect;
        const float band = 3;  // from the outline's inner edge to the margin
        // The left band covers x + 3 to x + 6 and the right one right - 6 to right - 3, so the
        // outline itself is not counted as ink.
        for (float x : {spot.x + 3, spot.right() - 3 - band}) {
            // Nine pixels are cut off at the top and the bottom, which keeps the outline's
            // horizontal edges out of the count.
            EXPECT_EQ(drawn.Count({x, spot.y + 9, band, spot.height - 18}, ink), 0)
                << GameTypeName(type) << (x < spot.Center().x ? " left" : " right");
        }
    }
}

// One face for the middle die with the colour expected at its centre. Odd faces have a centre pip,
// red on the one and black on the three and five; even faces show the bare face there.
struct DiceCase {
    int middle;
    bool (*center)(Rgb);  // the middle die's centre: a red pip, a black pip or the bare face
    // GoogleTest finds this friend by argument lookup and uses it to print the parameter when a
    // case fails.
    friend void PrintTo(const DiceCase& c, std::ostream* out) { *out << "face " << c.middle; }
};

class DiceFaces : public testing::TestWithParam<DiceCase> {};

TEST_P(DiceFaces, ShowPipsWhereTheFaceHasThem) {
    DrawnTable drawn;
    const DiceCase& c = GetParam();
    // The outer dice are sixes in every case, so at least twelve black pips are there whatever the
    // middle die shows. At 40 pixels each that makes the 480 asked for below.
    drawn.table.system->_resultDice->SetDice(6, c.middle, 6);
    drawn.Draw();
    const ui::Rect dice = RectOf(drawn.table.system->_resultDice->_resultDice);
    Rgb center = drawn.At(dice.Center().x, dice.Center().y);
    EXPECT_TRUE(c.center(center)) << center.r << " " << center.g << " " << center.b;
    // The two sixes carry twelve black pips, the one and the four only red ones.
    EXPECT_GT(drawn.Count(dice, Dark), 12 * 40);
}

bool Face(Rgb c) {
    return c.brightness() > 0.75f;
}

INSTANTIATE_TEST_SUITE_P(TableDrawing, DiceFaces,
                         testing::Values(DiceCase{1, Reddish}, DiceCase{2, Face}, DiceCase{3, Dark},
                                         DiceCase{4, Face}, DiceCase{5, Dark}, DiceCase{6, Face}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the suffix is built as Face1 to Face6.
                             return "Face" + std::to_string(info.param.middle);
                         });

TEST(TableDrawing, WinMarksLightTheWinnersUntilTheChipsClear) {
    DrawnTable drawn;
    const std::vector<std::int64_t> winners{Constants::big, Constants::single_3};
    drawn.table.system->_ListDiceSlotItem->SetWinEvent(std::span<const std::int64_t>(winners));
    drawn.Draw();
    // Judges a narrow strip just inside the left edge by its mean. Comparing red with green,
    // instead of testing brightness, tells the lit mark from the green felt.
    auto lit = [&](int type) {
        const ui::Rect spot = drawn.table.SpotArea(type).rect;
        Rgb edge =
            drawn.Mean({spot.x + 4, spot.y + 12, 4, spot.height - 24});  // inside the outline
        return edge.r > 0.7f * edge.g;
    };
    // Every spot is checked, not only the two winners, so a mark on a wrong spot fails as well.
    for (int type = 0; type < Constants::Max; ++type) {
        EXPECT_EQ(lit(type), type == Constants::big || type == Constants::single_3)
            << GameTypeName(type);
    }
    // Runs the table's clock past the moment the chips clear, which takes the marks away with
    // them.
    drawn.table.t.Advance(3.1);
    drawn.Draw();
    EXPECT_FALSE(lit(Constants::big));
}

// What a winning spot paid shows under its title, which reads as before, on every spot.
TEST(TableDrawing, WhatASpotPaidLeavesItsTitleInSight) {
    DrawnTable drawn;
    const std::vector<std::uint32_t> bare = drawn.Draw();
    for (int type = 0; type < Constants::Max; ++type) drawn.table.Spot(type).ShowPaid(lang::Text("+60K\n70K back"));
    drawn.Draw();
    for (int type = 0; type < Constants::Max; ++type) {
        SCOPED_TRACE(GameTypeName(type));
        EXPECT_EQ(ChangedIn(drawn, bare, CaptionRect(drawn, type, "Title")), 0);
        EXPECT_GT(drawn.Count(drawn.table.Spot(type)._paid->rect, Gold), 0);
    }
}

TEST(TableDrawing, RecordViewTintsSpotsRedByTheirRateOverHiddenCaptions) {
    DrawnTable drawn;
    // A single round of three twos: any triple came in 1 of 1 rounds, which is 100%, and big in 0
    // of 1.
    std::vector<std::vector<std::int64_t>> record{{2, 2, 2}};
    drawn.table.system->_ListDiceSlotItem->UpdateGameRecored(record);
    drawn.Draw();
    drawn.table.system->_ListDiceSlotItem->ActiveWinRate(true);
    // Red minus green of the spot's mean colour. The inset of 6 leaves the outline out of the
    // mean.
    auto redness = [&](int type) {
        Rgb mean = drawn.Mean(drawn.table.SpotArea(type).rect.Inset(6));
        return mean.r - mean.g;
    };
    const ui::Rect big = drawn.table.SpotArea(Constants::big).rect;
    const ui::Point bare{big.x + 10, big.bottom() - 10};  // no caption there
    // The rate view is already switched on, but nothing has been drawn since, so this still reads
    // the plain felt. Moving it below the next Draw would compare the tint with itself.
    float feltRed = drawn.At(bare.x, bare.y).r;
    drawn.Draw();
    EXPECT_GT(redness(Constants::anyTriple), redness(Constants::big) + 0.2f);  // 100% against 0%
    EXPECT_GT(drawn.At(bare.x, bare.y).r, feltRed + 0.04f);  // 0% still shows a faint tint
    auto white = [](Rgb c) { return c.brightness() > 0.9f; };
    EXPECT_GT(drawn.Count(drawn.table.SpotArea(Constants::anyTriple).rect, white), 80);  // "100%"

    drawn.table.system->_ListDiceSlotItem->ActiveWinRate(false);
    drawn.Draw();
    EXPECT_LT(redness(Constants::anyTriple), 0.05f);
}

TEST(TableDrawing, RecordViewRatesShowOverTheChips) {
    DrawnTable drawn;
    // The sums are 15, 4 and 6, and only the first is big, so big came in 1 of 3 rounds and shows
    // 33%.
    std::vector<std::vector<std::int64_t>> record{{4, 5, 6}, {1, 1, 2}, {1, 2, 3}};
    DiceSlotItemList& board = *drawn.table.system->_ListDiceSlotItem;
    board.UpdateGameRecored(record);
    board.ActiveWinRate(true);
    ASSERT_EQ(drawn.table.Spot(Constants::big)._winRate->text(), "[b]33%");
    // The rates are drawn once without chips as the reference. The chips are then placed with the
    // view off, and the view is switched on again for the comparison.
    const std::vector<std::uint32_t> bare = drawn.Draw();
    board.ActiveWinRate(false);
    drawn.table.TapChip(2);
    for (int tap = 0; tap < 3; ++tap) drawn.table.TapSpot(Constants::big);
    drawn.table.TapChip(1);
    drawn.table.TapSpot(Constants::big);
    board.ActiveWinRate(true);
    drawn.Draw();
    EXPECT_GT(WhiteKept(drawn, bare, drawn.table.SpotArea(Constants::big).rect), 0.97f);
}

TEST(TableDrawing, HistoryRowsColourTheFacesThatPair) {
    DrawnTable drawn;
    std::vector<std::vector<std::int64_t>> record{{5, 5, 2}};
    drawn.table.system->_scoreBoard->UpdateData(record);
    drawn.Draw();
    ScoreItem& row = *drawn.table.system->_scoreBoard->_scoreItems[0];
    // Samples 3 pixels from the left edge at mid height, so the digit's own colour is not read.
    // Dice 0 and 1 are the two fives, die 2 the single two.
    auto background = [&](std::size_t die) {
        const ui::Rect face = row._diceNumberBG[die]->rect;
        return drawn.At(face.x + 3, face.Center().y);  // left of the digit
    };
    for (std::size_t die : {0u, 1u}) {
        Rgb paired = background(die);
        EXPECT_GT(paired.r - paired.g, 0.3f) << die;
    }
    Rgb lone = background(2);
    EXPECT_GT(lone.brightness(), 0.85f);
}

// A panel's object name and the rect its window should cover, written out here so that a window
// that moves is noticed.
struct PanelCase {
    const char* object;
    ui::Rect window;
    friend void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.object; }
};

class Panels : public testing::TestWithParam<PanelCase> {};

TEST_P(Panels, CoverTheTableWithTheirWindowAndDimTheRest) {
    DrawnTable drawn;
    // This point lies outside all the windows listed below. The lowest of them, Help, ends at 24 +
    // 672 = 696, so 700 is still table.
    const ui::Point felt{560, 700};
    drawn.Draw();
    // The open felt is the reference, so the dimming is judged as a ratio and not by a set
    // brightness.
    Rgb open = drawn.At(felt.x, felt.y);
    drawn.table.Object(GetParam().object).SetActive(true);
    drawn.Draw();
    Rgb dimmed = drawn.At(felt.x, felt.y);
    EXPECT_LT(dimmed.brightness(), open.brightness() * 0.6f);
    const ui::Rect window = GetParam().window;
    Rgb inside = drawn.At(window.x + 12, window.Center().y);
    EXPECT_GT(inside.g, inside.r);  // the panel's dark felt
    auto gold = [](Rgb c) { return c.r > 0.8f && c.g > 0.6f && c.b < 0.5f; };
    EXPECT_GT(drawn.Count({window.x, window.y, window.width, 90}, gold), 200);  // the title
}

INSTANTIATE_TEST_SUITE_P(TableDrawing, Panels,
                         testing::Values(PanelCase{"Option", {400, 150, 480, 420}},
                                         PanelCase{"Popup", {390, 210, 500, 300}},
                                         PanelCase{"Leaderboard", {340, 80, 600, 560}},
                                         PanelCase{"Fair", {290, 90, 700, 540}},
                                         PanelCase{"Help", {150, 24, 980, 672}}),
                         [](const auto& info) { return std::string(info.param.object); });

// However large, the total bet and the last win are set smaller rather than run under FAIR.
TEST(TableDrawing, LargeAmountsInTheTopBarStayLeftOfItsButtons) {
    DrawnTable drawn;
    KobalSystem& system = *drawn.table.system;
    const ui::Rect fair = drawn.table.Object("Table/BtnFair").GetComponent<ui::Button>()->rect;
    for (bool lastWin : {false, true}) {
        SCOPED_TRACE(lastWin ? "last win" : "total bet");
        // Only one of the two amounts is shown at a time, so the ink counted belongs to the one
        // under test.
        system._totalBetObject->SetActive(!lastWin);
        system._lastWinObject->SetActive(lastWin);
        ui::Label& amount = lastWin ? *system._lastWin : *system._totalBet;
        amount.SetText(platform::MoneyText(999'999'999'999'999));
        drawn.Draw();
        auto ink = [](Rgb c) { return c.brightness() > 0.6f; };
        // Text must be present at the left, or the empty gap checked next would also pass for an
        // amount that was not drawn at all.
        EXPECT_GT(drawn.Count({amount.rect.x, amount.rect.y, 160, amount.rect.height}, ink), 100);
        // The last 8 pixels before the FAIR button must stay free of ink.
        EXPECT_EQ(drawn.Count({fair.x - 8, amount.rect.y, 8, amount.rect.height}, ink), 0);
    }
}

// The band for green separates this colour from gold, whose green is above 0.7, and from white.
bool Warning(Rgb c) {
    return c.r > 0.8f && c.g > 0.25f && c.g < 0.55f && c.b < 0.5f;
}

// The commitment's 64 characters in two whole lines inside their box; a roll that does not
// match in the warning colour, a verified seed not.
TEST(TableDrawing, TheFairPanelShowsTheWholeCommitmentAndAMismatchInTheWarningColour) {
    DrawnTable drawn;
    auto& panel = *drawn.table.Object("Fair").GetComponent<FairPanel>();
    table::FairStatus status{"6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d",
                             "0123456789abcdef0123456789abcdef", 12,
                             "Round 7: server said 3 4 5, seed gives 1 2 6", true, false};
    // Hands out a reference to the local status, so the edits made further down reach the panel
    // without setting the callback again.
    panel.status = [&status]() -> const table::FairStatus& { return status; };
    panel.Open();
    drawn.Draw();
    const ui::Rect box = panel._commitment->rect;
    // Each half of the box is counted by itself, so a commitment cut down to one line fails one of
    // the two.
    EXPECT_GT(drawn.Count({box.x, box.y, box.width, box.height / 2}, White), 300);
    EXPECT_GT(drawn.Count({box.x, box.Center().y, box.width, box.height / 2}, White), 300);
    // Strips 10 wide on both sides of the box catch lines that run over its edges.
    for (float x : {box.x - 10, box.right()}) EXPECT_EQ(drawn.Count({x, box.y, 10, box.height}, White), 0);
    const ui::Rect verdict = panel._verdict->rect;
    EXPECT_GT(drawn.Count(verdict, Warning), 100);

    status.verdict = "12 of 12 rounds verified";
    status.mismatch = false;
    // Runs one frame between the edit and the draw, so that the panel can take up the new status.
    drawn.table.t.Frames(1);
    drawn.Draw();
    EXPECT_EQ(drawn.Count(verdict, Warning), 0);
    EXPECT_GT(drawn.Count(verdict, Gold), 100);
}

TEST(TableDrawing, TheRoundsBlockerDimsTheTableButNotTheDice) {
    DrawnTable drawn;
    drawn.table.system->_resultDice->SetDice(3, 3, 3);
    drawn.Draw();
    const ui::Rect dice = RectOf(drawn.table.system->_resultDice->_resultDice);
    // The chip is sampled 30 pixels left of its centre, clear of the caption in the middle.
    const ui::Point felt{560, 700}, chip = ui::Canvas::CenterOf(drawn.table.Chip(1));
    Rgb feltOpen = drawn.At(felt.x, felt.y), chipOpen = drawn.At(chip.x - 30, chip.y);
    Rgb diceOpen = drawn.Mean(dice);
    drawn.table.system->_colliderTop->gameObject().SetActive(true);
    drawn.Draw();
    EXPECT_LT(drawn.At(felt.x, felt.y).brightness(), feltOpen.brightness() * 0.8f);
    EXPECT_LT(drawn.At(chip.x - 30, chip.y).brightness(), chipOpen.brightness() * 0.8f);
    // The dice are compared by their mean over the whole rect, with 0.01 of tolerance, so even a
    // light dimming fails.
    EXPECT_NEAR(drawn.Mean(dice).brightness(), diceOpen.brightness(), 0.01f);
}

// The thrown dice stand over the dimmed board, bright and large with the total under them,
// and are gone from it once they have flown to the history.
TEST(TableDrawing, ThrownDiceShowOverTheDimmedBoardThenLeaveIt) {
    DrawnTable drawn;
    Dice& dice = *drawn.table.system->_resultDice;
    drawn.table.system->_colliderTop->gameObject().SetActive(true);
    dice.Roll(5, 5, 1, nullptr);
    // Three seconds after the throw the dice lie at their landing places. The further 1.6 seconds
    // below take them off the board.
    drawn.table.t.Advance(3.0);
    drawn.Draw();
    for (int die = 0; die < 3; ++die) {
        // The inset keeps the die's edges out of the mean, so the dimmed board around it does not
        // pull the value down.
        const ui::Rect face = dice.LandingRect(die).Inset(8);
        EXPECT_GT(drawn.Mean(face).brightness(), 0.6f) << die;  // white faces, pips and all
    }
    EXPECT_GT(drawn.Count(dice._resultTotal->rect, Gold), 200);
    drawn.table.t.Advance(1.6);
    drawn.Draw();
    EXPECT_LT(drawn.Mean(dice.LandingRect(1).Inset(8)).brightness(), 0.5f);
}

TEST(TableDrawing, LoadingPanelFillsItsBarToTheProgress) {
    DrawnTable drawn;
    Loading& loading = *drawn.table.system->_loading;
    loading.gameObject().SetActive(true);
    loading.Init();
    loading.UpdateSlider(0.5f);
    drawn.Draw();
    const ui::Rect bar = loading._slider->rect;
    auto filled = [](Rgb c) { return c.r > 0.8f && c.g > 0.6f && c.b < 0.4f; };
    // The two samples stop 20 pixels short of the bar's ends and of its centre, so the fill's edge
    // at one half falls in the gap between them.
    const ui::Rect left{bar.x + 20, bar.y + 6, bar.width / 2 - 40, bar.height - 12};
    const ui::Rect right{bar.Center().x + 20, bar.y + 6, bar.width / 2 - 40, bar.height - 12};
    // Every pixel of the left sample must be filled, so a gap in the fill fails as well as a short
    // one.
    EXPECT_EQ(drawn.Count(left, filled),
              static_cast<int>(left.width) * static_cast<int>(left.height));
    EXPECT_EQ(drawn.Count(right, filled), 0);
    EXPECT_GT(drawn.Count(loading._per->rect, [](Rgb c) { return c.brightness() > 0.8f; }),
              40);  // "50"
    EXPECT_EQ(drawn.Count(drawn.table.SpotArea(Constants::big).rect, Gold),
              0);  // the table is covered
}

// The panel hides the table wholly: the frames behind it paint none of the table's art, and
// show what drawing everything would.
TEST(TableDrawing, TheLoadingPanelIsDrawnAloneOverTheTable) {
    DrawnTable drawn;
    Loading& loading = *drawn.table.system->_loading;
    loading.gameObject().SetActive(true);
    loading.Init();
    // Kept before the second view draws, because that view paints into the same window.
    std::vector<std::uint32_t> panel = drawn.Draw();
    // This is the view's first draw, so the count shows that the table's textures were not made
    // behind the panel.
    EXPECT_LT(drawn.view.textures().made(), 8u);
    front::SceneView whole(drawn.window);
    whole.SetFrameReuse(false);
    whole.Draw(drawn.table.t.engine);
    EXPECT_EQ(panel, drawn.window.Capture().pixels);

    loading.gameObject().SetActive(false);
    drawn.Draw();
    EXPECT_GT(drawn.Count(drawn.table.SpotArea(Constants::big).rect, Gold), 0);
}

TEST(TableDrawing, ChipsTheBalanceCannotCoverLookDisabled) {
    // 5,000 covers the 1,000 chip but not the 10,000 one, which gives one enabled and one disabled
    // chip in the same frame.
    DrawnTable drawn(5'000);
    drawn.Draw();
    auto brightness = [&](int kind) {
        return drawn.Mean(drawn.table.Chip(kind).rect.Inset(20)).brightness();
    };
    // Both values are taken before the balance changes. Afterwards chip 2 must be much brighter,
    // while chip 1 stays as it was.
    float enabled = brightness(1);
    float disabled = brightness(2);
    drawn.table.session->TakeServerBalance(1'000'000'000);
    drawn.table.system->UpdateAssets();
    drawn.Draw();
    EXPECT_LT(disabled, brightness(2) * 0.6f);
    EXPECT_NEAR(enabled, brightness(1), 0.02f);
}

TEST(TableDrawing, ADisabledChipDimsItsCaptionWithItsDisc) {
    DrawnTable drawn(5'000);
    auto caption = [&](int kind) {
        const ui::Point center = ui::Canvas::CenterOf(drawn.table.Chip(kind));
        // A box of 48 by 24 around the chip's centre, where its caption stands. Dimmed text falls
        // below the 0.9 that White asks for, so it counts as none.
        return drawn.Count({center.x - 24, center.y - 12, 48, 24}, White);
    };
    drawn.Draw();
    EXPECT_GT(caption(1), 40);  // "1K", enabled
    EXPECT_EQ(caption(2), 0);   // "10K", disabled
}

TEST(TableDrawing, AStillTableIsCopiedAndOnlyWhatChangedIsDrawnAgain) {
    DrawnTable drawn;
    std::vector<std::uint32_t> first = drawn.Draw();
    std::vector<std::uint32_t> copied = drawn.Draw();
    // The first draw paints everything and the second, with nothing changed, only copies.
    EXPECT_EQ(drawn.view.fullDraws(), 1u);
    EXPECT_EQ(drawn.view.reusedDraws(), 1u);
    EXPECT_EQ(first, copied);
    std::uint64_t textures = drawn.view.textures().made();

    drawn.table.TapSpot(Constants::odd);
    drawn.Draw();
    // The full count must stay at one: the tap is drawn as a partial update, not as another whole
    // frame.
    EXPECT_EQ(drawn.view.fullDraws(), 1u);
    EXPECT_EQ(drawn.view.partialDraws(), 1u);
    EXPECT_LT(drawn.view.textures().made(), textures + 10);  // only the new texts and chips
}

// Each change drawn into the kept picture, region by region, against the same scene drawn
// whole: every pixel the same; the picture kept in the window's pixels or in a texture.
class RegionsDrawnAgain : public testing::TestWithParam<bool> {};

TEST_P(RegionsDrawnAgain, MatchTheWholeFrameDrawn) {
    DrawnTable drawn;
    // Chosen before the first draw, so the whole run uses one kind of storage.
    drawn.view.KeepInTexture(GetParam());
    Dice& dice = *drawn.table.system->_resultDice;
    DiceSlotItemList& board = *drawn.table.system->_ListDiceSlotItem;
    const std::vector<std::int64_t> winners{Constants::big, Constants::domino_34};
    std::vector<std::vector<std::int64_t>> record{{5, 5, 2}, {3, 4, 4}, {6, 6, 6}};
    // The changes run in order on one scene and build on each other: the win event needs its time
    // to pass before the chips clear, and the rates need the record set before them. Reordering
    // them changes what is covered.
    const std::vector<std::function<void()>> changes{
        [&] { drawn.table.TapChip(1); },
        [&] { drawn.table.TapSpot(Constants::big); },
        [&] {
            for (int i = 0; i < 30; ++i) drawn.table.TapSpot(Constants::total_number_9);
        },
        [&] { dice.SetDice(1, 4, 6); },
        [&] { dice.SetDice(2, 5, 3); },
        [&] { drawn.table.system->_scoreBoard->UpdateData(record); },
        [&] { board.SetWinEvent(std::span<const std::int64_t>(winners)); },
        [&] { drawn.table.system->_colliderTop->gameObject().SetActive(true); },
        [&] { drawn.table.t.Advance(3.1); },  // the chips clear
        [&] { drawn.table.system->_colliderTop->gameObject().SetActive(false); },
        [&] { board.UpdateGameRecored(record); },
        [&] { board.ActiveWinRate(true); },
        [&] { board.ActiveWinRate(false); },
        [&] { drawn.table.system->OnMessage("YOU WIN", "$ 20,000", 2); },
        [&] { drawn.table.t.Advance(2.1); },
    };
    front::SceneView whole(drawn.window);
    whole.SetFrameReuse(false);
    drawn.Draw();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        // Drawn and saved first, since the whole draw below goes to the same window.
        std::vector<std::uint32_t> regions = drawn.Draw();
        whole.Draw(drawn.table.t.engine);
        std::vector<std::uint32_t> full = drawn.window.Capture().pixels;
        ASSERT_EQ(regions.size(), full.size());
        std::size_t differ = 0, first = 0;
        for (std::size_t p = 0; p < full.size(); ++p) {
            // The count is raised only for a differing pixel, and the first of them is remembered
            // for the message.
            if (regions[p] != full[p] && differ++ == 0) first = p;
        }
        // Turns the index back into column and row for a window 1280 wide: 896560 gives 560,700.
        EXPECT_EQ(differ, 0u) << "change " << i << ", first at " << first % 1280 << ","
                              << first / 1280;
    }
    // Over half of the fifteen changes must have been drawn in part. Without this the comparison
    // would also pass if each change repainted the whole frame.
    EXPECT_GE(drawn.view.partialDraws(), 8u);
}

INSTANTIATE_TEST_SUITE_P(TableDrawing, RegionsDrawnAgain, testing::Bool(),
                         [](const auto& info) { return info.param ? "InATexture" : "InTheWindow"; });

TEST(TableDrawing, AWideWindowLetterboxesTheTableAtItsScale) {
    // The table keeps its 1280 by 720, so the extra 640 pixels of width become two bars of 320.
    DrawnTable drawn(1'000'000, 1920, 720);
    drawn.Draw();
    ASSERT_EQ(drawn.width(), 1920);
    EXPECT_LT(drawn.Mean({0, 0, 300, 720}).brightness(), 0.01f);
    EXPECT_LT(drawn.Mean({1620, 0, 300, 720}).brightness(), 0.01f);
    // Pixels are read in window coordinates, so the felt point at 560 is moved right by the left
    // bar's 320.
    EXPECT_GT(drawn.At(320 + 560, 700).g, 0.15f);
    // The other way round, the window's middle at 960 less the bar's 320 gives 640 on the table. A
    // point inside a bar, such as 100, has no place on the table and yields no value.
    std::optional<front::DesignPoint> point = drawn.window.ToDesign(960, 360);
    ASSERT_TRUE(point.has_value());
    EXPECT_NEAR(point->x, 640, 0.5f);
    EXPECT_FALSE(drawn.window.ToDesign(100, 360).has_value());
}

}  // namespace
