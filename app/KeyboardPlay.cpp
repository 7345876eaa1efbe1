/*
 * Turns pressed keys into taps on the table's buttons, chips and betting spots. Update takes the
 * keys in turn and passes the control each one stands for to TapButton, which taps the centre if
 * the canvas would deliver the tap there. The arrows go to Neighbour instead, which picks a spot
 * from the rectangles on the board, and ShowFocus draws the ring round it. The field focused ties
 * the two together: arrows change it and P taps the spot it names.
 */
#include "app/KeyboardPlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "board/ChipSelecter.h"
#include "board/DiceSlotItemList.h"
#include "engine/Engine.h"
#include "table/KobalSystem.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Sprite.h"
#include "ui/TapArea.h"

namespace {

// Gives null for a type outside the list, an empty slot or a slot without a tap area, so callers
// have one pointer to test.
const ui::TapArea* SpotArea(const DiceSlotItemList& board, int type) {
    if (type < 0 || static_cast<std::size_t>(type) >= board._listDiceSlotItem.size())
        return nullptr;
    const DiceSlotItem* spot = board._listDiceSlotItem[static_cast<std::size_t>(type)].get();
    return spot != nullptr ? spot->GetComponent<ui::TapArea>() : nullptr;
}

}  // namespace

bool KeyboardPlay::TapButton(engine::Engine& engine, const ui::TapArea* area) {
    if (area == nullptr || !area->shown()) return false;
    ui::Point center = ui::Canvas::CenterOf(*area);
    if (ui::Canvas::TapTarget(engine, center) != area) return false;
    ui::Canvas::Tap(engine, center);
    return true;
}

int KeyboardPlay::Neighbour(const DiceSlotItemList& board, int from, engine::KeyCode arrow) {
    const ui::TapArea* start = SpotArea(board, from);
    if (start == nullptr) return from;
    const ui::Point origin = start->rect.Center();
    int best = from;
    float bestScore = std::numeric_limits<float>::max();
    for (int type = 0; type < static_cast<int>(board._listDiceSlotItem.size()); ++type) {
        const ui::TapArea* area = SpotArea(board, type);
        if (type == from || area == nullptr) continue;
        const ui::Point at = area->rect.Center();
        const float dx = at.x - origin.x, dy = at.y - origin.y;
        float along = 0, across = 0;
        // along is the distance in the arrow's direction, across the distance to its side; y grows
        // downwards, so Up negates dy.
        switch (arrow) {
            case engine::KeyCode::Left:
                along = -dx, across = dy;
                break;
            case engine::KeyCode::Right:
                along = dx, across = dy;
                break;
            case engine::KeyCode::Up:
                along = -dy, across = dx;
                break;
            case engine::KeyCode::Down:
                along = dy, across = dx;
                break;
            default:
                return from;
        }
        // An along below 1 also drops spots level with the start or behind it. For Right, a spot
        // at dx 100, dy 60 stays in; one at dx 60, dy 100 is out.
        if (along < 1 || std::abs(across) > along) continue;  // within 45 degrees of the arrow
        // The nearer row first: ODD's nearest below is a pair, off its column, not a total under it.
        const float score = along + 0.5f * std::abs(across);
        // A spot 60 along and 40 across scores 80 and beats one straight ahead at 90. The test is
        // strict, so of equal scores the lower type wins.
        if (score < bestScore) {
            bestScore = score;
            best = type;
        }
    }
    return best;
}

void KeyboardPlay::ShowFocus(const DiceSlotItemList& board) {
    const ui::TapArea* area = SpotArea(board, focused);
    if (area == nullptr) return;
    for (std::size_t i = 0; i < _focus.size(); ++i) {
        if (ui::Sprite* ring = _focus[i].get()) {
            // Stroke i is inset by i - 2, so the first lies 2 outside the spot's edge and the
            // third on it.
            ring->rect = area->rect.Inset(static_cast<float>(i) - 2);
            ring->gameObject().SetActive(true);
        }
    }
}

void KeyboardPlay::Update() {
    engine::Engine& game = engine();
    KobalSystem* table = _table.get();
    if (table == nullptr) return;
    static constexpr std::array kChipKeys{engine::KeyCode::Alpha1, engine::KeyCode::Alpha2,
                                          engine::KeyCode::Alpha3, engine::KeyCode::Alpha4,
                                          engine::KeyCode::Alpha5};
    // Rebuilt on each call, because it holds plain pointers got from the handles; a null one is
    // harmless, as TapButton turns it down.
    const std::array<std::pair<engine::KeyCode, const ui::Button*>, 13> buttons{{
        {engine::KeyCode::Space, _btnRoll.get()},
        {engine::KeyCode::Return, _btnRoll.get()},
        {engine::KeyCode::R, table->_btnRebet.get()},
        {engine::KeyCode::C, table->_btnClearBets.get()},
        {engine::KeyCode::U, table->_btnUndo.get()},
        {engine::KeyCode::Backspace, table->_btnUndo.get()},
        {engine::KeyCode::D, table->_btnDouble.get()},
        {engine::KeyCode::S, _btnStats.get()},
        {engine::KeyCode::F, _btnFair.get()},
        {engine::KeyCode::V, _btnRecord.get()},
        {engine::KeyCode::B, _btnShop.get()},
        {engine::KeyCode::L, _btnRanking.get()},
        {engine::KeyCode::O, _btnOption.get()},
    }};
    const DiceSlotItemList* board = table->_ListDiceSlotItem.get();
    // In the order pressed: R then Space rebets and rolls the rebet; Space then R does not.
    for (engine::KeyCode key : game.input().KeysDown()) {
        auto button = std::find_if(buttons.begin(), buttons.end(),
                                   [key](const auto& entry) { return entry.first == key; });
        if (button != buttons.end()) {
            TapButton(game, button->second);
        } else if (key == engine::KeyCode::H) {
            // The panel's own CLOSE is on top while it is open.
            if (!TapButton(game, _btnHelpClose.get())) TapButton(game, _btnHelp.get());
        } else if (key == engine::KeyCode::Up || key == engine::KeyCode::Down ||
                   key == engine::KeyCode::Left || key == engine::KeyCode::Right) {
            if (board == nullptr) continue;
            // The first arrow shows where the focus is; the next ones move it.
            const bool shown = !_focus.empty() && _focus.front() && _focus.front()->shown();
            if (shown) focused = Neighbour(*board, focused, key);
            ShowFocus(*board);
        } else if (key == engine::KeyCode::P) {
            if (board == nullptr) continue;
            // This also shows the ring, so an arrow pressed after P moves the focus at once.
            ShowFocus(*board);
            TapButton(game, SpotArea(*board, focused));
        } else if (auto chip = std::find(kChipKeys.begin(), kChipKeys.end(), key);
                   chip != kChipKeys.end()) {
            ChipSelecter* chips = table->_chipSelecter.get();
            // The key's place in kChipKeys is the chip's index: 1 gives 0 and 5 gives 4. A
            // selector with fewer buttons ignores the keys past its last.
            auto i = static_cast<std::size_t>(chip - kChipKeys.begin());
            if (chips != nullptr && i < chips->chipButton.size())
                TapButton(game, chips->chipButton[i].get());
        }
    }
}
