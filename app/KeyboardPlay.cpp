#include "app/KeyboardPlay.h"

#include <algorithm>
#include <array>

#include "board/ChipSelecter.h"
#include "engine/Engine.h"
#include "table/KobalSystem.h"
#include "ui/Button.h"
#include "ui/Canvas.h"

bool KeyboardPlay::TapButton(engine::Engine& engine, const ui::Button* button) {
    if (button == nullptr || !button->shown()) return false;
    ui::Point center = ui::Canvas::CenterOf(*button);
    if (ui::Canvas::TapTarget(engine, center) != button) return false;
    ui::Canvas::Tap(engine, center);
    return true;
}

void KeyboardPlay::Update() {
    engine::Engine& game = engine();
    KobalSystem* table = KobalSystem::Instance();
    if (table == nullptr) return;
    static constexpr std::array kChipKeys{engine::KeyCode::Alpha1, engine::KeyCode::Alpha2,
                                          engine::KeyCode::Alpha3, engine::KeyCode::Alpha4,
                                          engine::KeyCode::Alpha5};
    // In the order pressed: R then Space rebets and rolls the rebet; Space then R does not.
    for (engine::KeyCode key : game.input().KeysDown()) {
        if (key == engine::KeyCode::Space || key == engine::KeyCode::Return) {
            TapButton(game, _btnRoll.get());
        } else if (key == engine::KeyCode::R) {
            TapButton(game, table->_btnRebet.get());
        } else if (key == engine::KeyCode::C) {
            TapButton(game, table->_btnClearBets.get());
        } else if (key == engine::KeyCode::U || key == engine::KeyCode::Backspace) {
            TapButton(game, table->_btnUndo.get());
        } else if (key == engine::KeyCode::D) {
            TapButton(game, table->_btnDouble.get());
        } else if (key == engine::KeyCode::S) {
            TapButton(game, _btnStats.get());
        } else if (key == engine::KeyCode::F) {
            TapButton(game, _btnFair.get());
        } else if (auto chip = std::find(kChipKeys.begin(), kChipKeys.end(), key);
                   chip != kChipKeys.end()) {
            ChipSelecter* chips = table->_chipSelecter.get();
            auto i = static_cast<std::size_t>(chip - kChipKeys.begin());
            if (chips != nullptr && i < chips->chipButton.size())
                TapButton(game, chips->chipButton[i].get());
        }
    }
}
