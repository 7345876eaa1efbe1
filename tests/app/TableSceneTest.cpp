/*
 * Builds the table scene and checks its layout and wiring without playing a round: rectangles,
 * draw order, tap targets and the controller's references. Each test makes a TestTable of its own,
 * so panels switched on in one do not show in another. Bet types serve as plain integers
 * throughout, both to loop over the spots and to compare neighbours.
 */
#include <gtest/gtest.h>

#include "board/GameTypeName.h"
#include "board/ScoreBoard.h"
#include "support/TestTable.h"
#include "ui/InputBlocker.h"

namespace {

using testing_support::TestTable;

// Touching the border counts as inside, but a width or height of zero does not, so a widget that
// was never given a size is caught.
bool Inside(const ui::Rect& rect) {
    return rect.x >= 0 && rect.y >= 0 && rect.right() <= ui::kDesignWidth &&
           rect.bottom() <= ui::kDesignHeight && rect.width > 0 && rect.height > 0;
}

// Sharing an edge is no overlap: with one spot ending at 100 and the next starting at 100, the
// test 100 < 100 is false.
bool Overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

TEST(TableScene, EveryShownWidgetLiesInTheDesignSpace) {
    TestTable table;
    std::vector<ui::Widget*> widgets = ui::Canvas::DrawOrder(table.t.engine);
    // A lower bound on the count, so that the loop below cannot pass on a scene that is mostly
    // absent.
    EXPECT_GT(widgets.size(), 300u);
    for (const ui::Widget* widget : widgets) {
        EXPECT_TRUE(Inside(widget->rect)) << widget->gameObject().name();
    }
}

TEST(TableScene, EachSpotHasItsCaptionsAndATapAreaOfItsOwn) {
    TestTable table;
    for (int type = 0; type < Constants::Max; ++type) {
        DiceSlotItem& spot = table.Spot(type);
        for (const char* child :
             {"Title", "Label", "Detail", "BetScale", "ChipFont", "WinMark", "WinRate"}) {
            EXPECT_NE(spot.gameObject().Find(child), nullptr) << GameTypeName(type) << " " << child;
        }
        const ui::TapArea& area = table.SpotArea(type);
        // A tap on the centre of the area must come back to that same area, which fails if any
        // other tap target lies over it there.
        EXPECT_EQ(ui::Canvas::TapTarget(table.t.engine, ui::Canvas::CenterOf(area)), &area)
            << GameTypeName(type);
        // Starting behind type compares each pair once; the order of the two makes no difference
        // to Overlap.
        for (int other = type + 1; other < Constants::Max; ++other) {
            EXPECT_FALSE(Overlap(area.rect, table.SpotArea(other).rect))
                << GameTypeName(type) << " " << GameTypeName(other);
        }
    }
}

TEST(TableScene, SpotsAreLaidOutInTheRowsOfATable) {
    TestTable table;
    auto y = [&](int type) { return table.SpotArea(type).rect.y; };
    auto x = [&](int type) { return table.SpotArea(type).rect.x; };
    EXPECT_LT(x(Constants::small), x(Constants::anyTriple));
    EXPECT_LT(x(Constants::anyTriple), x(Constants::big));
    EXPECT_EQ(y(Constants::small), y(Constants::big));
    EXPECT_EQ(y(Constants::odd), y(Constants::triple_6));
    EXPECT_LT(y(Constants::big), y(Constants::pair_1));
    EXPECT_LT(y(Constants::pair_1), y(Constants::total_number_4));
    EXPECT_LT(y(Constants::total_number_4), y(Constants::domino_12));
    EXPECT_LT(y(Constants::domino_12), y(Constants::single_1));
    // Each total is compared with the type one below it, so the totals need consecutive values in
    // ascending order. The loop starts at 5 because 4 is the base for the row's height.
    for (int type = Constants::total_number_5; type <= Constants::total_number_17; ++type) {
        EXPECT_GT(x(type), x(type - 1));
        EXPECT_EQ(y(type), y(Constants::total_number_4));
    }
    // For the dominoes only the left-to-right order is checked here, again by neighbouring values.
    for (int type = Constants::domino_13; type <= Constants::domino_56; ++type)
        EXPECT_GT(x(type), x(type - 1));
}

TEST(TableScene, ControllerHoldsEveryPartOfTheTable) {
    TestTable table;
    KobalSystem& s = *table.system;
    EXPECT_TRUE(s._loading && s._btnRebet && s._btnClearBets && s._totalBalance && s._totalBet &&
                s._lastWin && s._totalBetObject && s._lastWinObject && s._resultDice &&
                s._ListDiceSlotItem && s._scoreBoard && s._chipSelecter && s._chipSound &&
                s._message && s._messageText && s._colliderTop && s._option && s._popup &&
                s.audioSourceBGM && s.shop);
    EXPECT_EQ(s._chipSelecter->chipButton.size(), 5u);
    EXPECT_EQ(s._chipSelecter->chipOutLines.size(), 5u);
    EXPECT_EQ(s._scoreBoard->_scoreItems.size(), ScoreBoard::kRows);
    // The blocker has to span the whole design space, or taps near its edges would reach the
    // table.
    EXPECT_EQ(s._colliderTop->rect, (ui::Rect{0, 0, ui::kDesignWidth, ui::kDesignHeight}));
    for (const char* hidden : {"ColliderTop", "Loading", "Shop", "Option", "Popup", "Message"}) {
        EXPECT_FALSE(table.Object(hidden).activeSelf()) << hidden;
    }
}

TEST(TableScene, PanelsDrawAboveTheBlockerAndTheStripAboveThem) {
    TestTable table;
    // The panels start hidden, so they are switched on before the draw order is taken; the last
    // widget drawn is expected to belong to the message strip.
    for (const char* panel : {"ColliderTop", "Loading", "Shop", "Option", "Popup", "Message"}) {
        table.Object(panel).SetActive(true);
    }
    // Reads the depth of the widget on the named object itself, not of its children.
    auto depth = [&](const char* name) {
        engine::GameObject& object = table.Object(name);
        return object.GetComponent<ui::Widget>()->depth;
    };
    EXPECT_LT(table.SpotArea(Constants::big).depth, depth("ColliderTop"));
    EXPECT_LT(depth("ColliderTop"), depth("Loading"));
    EXPECT_LT(depth("Loading"), depth("Shop"));
    EXPECT_LT(depth("Shop"), depth("Option"));
    EXPECT_LT(depth("Option"), depth("Popup"));
    EXPECT_LT(depth("Popup"), depth("Message"));
    std::vector<ui::Widget*> order = ui::Canvas::DrawOrder(table.t.engine);
    EXPECT_EQ(order.front()->gameObject().name(), "Table");
    // rfind with position 0 asks whether the name starts with "Message", so a child whose name
    // begins that way may be the last one drawn.
    EXPECT_EQ(order.back()->gameObject().name().rfind("Message", 0), 0u);
}

}  // namespace
