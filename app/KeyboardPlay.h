// Keyboard play at the table: the arrows move a ring of focus over the 52 spots and P places
// the selected chip on the spot in focus; 1 to 5 pick a chip, Space or Enter rolls, R
// rebets, C clears, U or Backspace undoes the last chip, D doubles the bets, S opens the
// session's figures, F the checkable rolls, V a record view, B the shop, L the ranking, O
// the options, H the rules and pay table (and closes them).
// Each key is a tap at the centre of its button or spot, so it does only what that tap
// would: a hidden button, or one under a panel or the round's blocker, is not reached.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "rules/BetType.h"

namespace ui {
class Button;
class Sprite;
class TapArea;
}  // namespace ui
class DiceSlotItemList;
class KobalSystem;

class KeyboardPlay : public engine::Component {
public:
    engine::Handle<KobalSystem> _table;   // whose operations the keys are
    engine::Handle<ui::Button> _btnRoll;  // the controller holds the bet buttons
    engine::Handle<ui::Button> _btnStats;
    engine::Handle<ui::Button> _btnFair;
    engine::Handle<ui::Button> _btnRecord;
    engine::Handle<ui::Button> _btnShop;
    engine::Handle<ui::Button> _btnRanking;
    engine::Handle<ui::Button> _btnOption;
    engine::Handle<ui::Button> _btnHelp;
    engine::Handle<ui::Button> _btnHelpClose;
    // The ring drawn round the spot in focus, its strokes from the outside in; shown from
    // the first arrow or P on.
    std::vector<engine::Handle<ui::Sprite>> _focus;
    int focused = rules::small;  // the bet type in focus

    // Taps the area's centre when a tap there would reach it; false otherwise.
    static bool TapButton(engine::Engine& engine, const ui::TapArea* area);
    // The spot an arrow moves to: of the spots whose centre lies within 45 degrees of the
    // arrow, the nearest by the distance along it plus twice the distance across it; the
    // same spot when none lies there.
    [[nodiscard]] static int Neighbour(const DiceSlotItemList& board, int from,
                                       engine::KeyCode arrow);

protected:
    void Update() override;

private:
    void ShowFocus(const DiceSlotItemList& board);
};
