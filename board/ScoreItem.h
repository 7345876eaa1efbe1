// One row of the history board: the three faces on their backgrounds, the total and the
// kind of roll ("Big", "Sml" or "Tpl"). Faces that match another face of the roll sit on
// red, the others on white.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/Component.h"
#include "engine/Object.h"

namespace ui {
class Label;
class Sprite;
}  // namespace ui

class ScoreItem : public engine::Component {
public:
    engine::Handle<ui::Label> _totalNumber;
    engine::Handle<ui::Label> _winType;
    std::array<engine::Handle<ui::Label>, 3> _diceNumbers;
    std::array<engine::Handle<ui::Sprite>, 3> _diceNumberBG;

    // False, and nothing written, for a roll of fewer than three faces or a face off the die.
    bool SetData(std::span<const std::int64_t> resultDice);
};
