// Keyboard play at the table: 1 to 5 pick a chip, Space or Enter rolls, R rebets, C clears,
// U or Backspace undoes the last chip, D doubles the bets, S opens the session's figures,
// F the checkable rolls.
// Each key is a tap at the centre of its button, so it does only what that tap would: a
// hidden button, or one under a panel or the round's blocker, is not reached.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"

namespace ui {
class Button;
}

class KeyboardPlay : public engine::Component {
public:
    engine::Handle<ui::Button> _btnRoll;  // the controller holds the other buttons
    engine::Handle<ui::Button> _btnStats;
    engine::Handle<ui::Button> _btnFair;

    // Taps the button's centre when a tap there would reach it; false otherwise.
    static bool TapButton(engine::Engine& engine, const ui::Button* button);

protected:
    void Update() override;
};
