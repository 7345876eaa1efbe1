// The history board: up to ten rows of recent rolls, the latest on top, and the big, small
// and triple percentages among the rows shown.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

class ScoreItem;

namespace ui {
class Label;
}

class ScoreBoard : public engine::Component {
public:
    using GameRecord = std::vector<std::vector<std::int64_t>>;

    std::vector<engine::Handle<ScoreItem>> _scoreItems;  // row 0 shows the latest roll
    engine::Handle<ui::Label> _smallWinRatePer;
    engine::Handle<ui::Label> _bigWinRatePer;
    engine::Handle<ui::Label> _tripleWinRatePer;
    std::vector<engine::Handle<ui::Label>> labels;  // the board's captions
    GameRecord _listResult;                         // the latest roll first, at most ten

    static constexpr std::size_t kRows = 10;

    // Takes the last ten rolls of the record, latest first. The record passed in is left
    // reversed.
    void UpdateData(GameRecord& gameRecord);
    void UpdateData();

protected:
    void Start() override;
};
