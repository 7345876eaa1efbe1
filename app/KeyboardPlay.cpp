#include "app/KeyboardPlay.h"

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
    const engine::Input& input = game.input();
    KobalSystem* table = KobalSystem::Instance();
    if (table == nullptr) return;
    static constexpr std::array kChipKeys{engine::KeyCode::Alpha1, engine::KeyCode::Alpha2,
                                          engine::KeyCode::Alpha3, engine::KeyCode::Alpha4,
                                          engine::KeyCode::Alpha5};
    if (ChipSelecter* chips = table->_chipSelecter.get()) {
        for (std::size_t i = 0; i < kChipKeys.size() && i < chips->chipButton.size(); ++i) {
            if (input.GetKeyDown(kChipKeys[i])) TapButton(game, chips->chipButton[i].get());
        }
    }
    if (input.GetKeyDown(engine::KeyCode::Space) || input.GetKeyDown(engine::KeyCode::Return)) {
        TapButton(game, _btnRoll.get());
    }
    if (input.GetKeyDown(engine::KeyCode::R)) TapButton(game, table->_btnRebet.get());
    if (input.GetKeyDown(engine::KeyCode::C)) TapButton(game, table->_btnClearBets.get());
}
