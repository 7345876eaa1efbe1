/*
 * Fills one history row from a roll: it checks the faces, writes them with their total and kind,
 * then colours the backgrounds by which faces match.
 */
#include "board/ScoreItem.h"

#include <string>

#include "board/DiceRoll.h"
#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

namespace {

constexpr ui::Color kMatched{1, 0, 0, 0.5f};
constexpr ui::Color kSingle{1, 1, 1, 0.5f};

void SetText(const engine::Handle<ui::Label>& label, lang::Text text) {
    if (ui::Label* target = label.get()) target->SetText(std::move(text));
}

void SetColor(const engine::Handle<ui::Sprite>& sprite, ui::Color color) {
    if (ui::Sprite* target = sprite.get()) target->color = color;
}

}  // namespace

bool ScoreItem::SetData(std::span<const std::int64_t> resultDice) {
    // Checked before anything is written, so a refused roll leaves the row showing what it had.
    if (!IsDiceRoll(resultDice)) return false;
    const std::int64_t faces[3] = {resultDice[0], resultDice[1], resultDice[2]};
    std::int64_t total = faces[0] + faces[1] + faces[2];
    for (std::size_t i = 0; i < 3; ++i) SetText(_diceNumbers[i], "[b]" + std::to_string(faces[i]));
    SetText(_totalNumber, "[b]" + std::to_string(total));
    // TRANSLATORS: the history board's three-letter marks of a small roll, a big one and a triple.
    SetText(_winType, "[b]" + (total <= 10 ? lang::TrIn("history board", "Sml") : lang::TrIn("history board", "Big")));

    if (faces[0] == faces[1] && faces[1] == faces[2]) {
        // Replaces the word just written from the total: 4, 4, 4 adds up to 12 and was first
        // marked as big.
        SetText(_winType, "[b]" + lang::TrIn("history board", "Tpl"));
        for (const auto& background : _diceNumberBG) SetColor(background, kMatched);
        return true;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // The remainders wrap round to the other two dice. For 3, 5, 3 the first and last match
        // and turn red, while the 5 stays white.
        bool matched = faces[i] == faces[(i + 1) % 3] || faces[i] == faces[(i + 2) % 3];
        SetColor(_diceNumberBG[i], matched ? kMatched : kSingle);
    }
    return true;
}
