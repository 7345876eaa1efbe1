// The dice display: shows three faces and plays a roll whose outcome the server already
// gave, settling the dice one after the other before handing back to the controller.
//
// The roll shows 23 frames over 2.6 seconds: 22 frames 0.1 s apart, the first die held
// from frame 7 and the second from frame 15, then the three given faces for 0.4 s. The
// rolling sound starts before frames 1, 9 and 17.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace ui {
class Label;
class SoundPlayer;
}  // namespace ui

class Dice : public engine::Component {
public:
    engine::Handle<ui::Label> _resultDice;
    engine::Handle<ui::SoundPlayer> _soundRoll;

    void SetDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3);
    engine::Routine RollDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
                             std::function<void()> fnComplete);
    // Starts RollDice and returns at once; fnComplete runs when the dice have settled.
    void Roll(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
              std::function<void()> fnComplete);

    static constexpr double kFrameSeconds = 0.1;
    static constexpr double kSettleSeconds = 0.4;
};
