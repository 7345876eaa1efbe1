/*
 * Turns a record of rolls into rows and three percentages. UpdateData with a record refills
 * _listResult, and the overload without arguments draws from that list alone, so it can redraw at
 * any time.
 */
#include "board/ScoreBoard.h"

#include <algorithm>
#include <string>

#include "board/DiceRoll.h"
#include "board/ScoreItem.h"
#include "engine/GameObject.h"
#include "ui/Label.h"

namespace {

void SetPercent(const engine::Handle<ui::Label>& label, int percent) {
    if (ui::Label* target = label.get()) target->SetText("[b]" + std::to_string(percent) + "%");
}

int Percent(int count, std::size_t rolls) {
    // Also keeps an empty list from dividing by zero, as no rolls means a count of zero.
    if (count == 0) return 0;
    return static_cast<int>(static_cast<float>(count) / static_cast<float>(rolls) * 100.0f);
}

}  // namespace

void ScoreBoard::Start() {
    _listResult.clear();
    SetPercent(_tripleWinRatePer, 0);
    SetPercent(_bigWinRatePer, 0);
    SetPercent(_smallWinRatePer, 0);
    for (auto& row : _scoreItems) {
        if (row) row->gameObject().SetActive(false);
    }
}

void ScoreBoard::UpdateData(GameRecord& gameRecord) {
    _listResult.clear();
    // The record comes in oldest first; reversed, its newest rolls are at the front.
    std::reverse(gameRecord.begin(), gameRecord.end());
    std::size_t count = std::min(gameRecord.size(), kRows);
    _listResult.assign(gameRecord.begin(), gameRecord.begin() + static_cast<std::ptrdiff_t>(count));
    UpdateData();
}

void ScoreBoard::UpdateData() {
    std::size_t rows = std::min(_listResult.size(), _scoreItems.size());
    for (std::size_t i = 0; i < rows; ++i) {
        ScoreItem* row = _scoreItems[i].get();
        if (row != nullptr && row->SetData(_listResult[i])) row->gameObject().SetActive(true);
    }

    int triples = 0, bigs = 0, smalls = 0;
    for (const auto& roll : _listResult) {
        if (!IsDiceRoll(roll)) continue;
        // Tested before the sum, so 5 5 5 counts as a triple and not as big.
        if (roll[0] == roll[1] && roll[1] == roll[2]) {
            ++triples;
        } else if (roll[0] + roll[1] + roll[2] >= 11) {
            ++bigs;
        } else {
            ++smalls;
        }
    }
    std::size_t n = _listResult.size();
    int big = Percent(bigs, n), small = Percent(smalls, n), triple = Percent(triples, n);
    int rest = 100 - big - small - triple;
    // Truncation loses up to a point or two; it goes to the side that leads.
    if (big > small && rest >= 1) {
        big += rest;
    } else if (big < small && rest > 0) {
        small += rest;
    }
    SetPercent(_bigWinRatePer, big);
    SetPercent(_smallWinRatePer, small);
    SetPercent(_tripleWinRatePer, triple);
}
