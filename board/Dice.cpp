#include "board/Dice.h"

#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/Random.h"
#include "ui/Label.h"
#include "ui/SoundPlayer.h"

namespace {

std::int32_t RandomFace() {
    return engine::Random::Range(1, 7);
}

}  // namespace

void Dice::SetDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3) {
    if (ui::Label* label = _resultDice.get()) {
        label->SetText(std::to_string(dice1) + " " + std::to_string(dice2) + " " +
                       std::to_string(dice3));
    }
}

engine::Routine Dice::RollDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
                               std::function<void()> fnComplete) {
    for (int frame = 1; frame <= 22; ++frame) {
        if (frame == 1 || frame == 9 || frame == 17) {
            if (ui::SoundPlayer* sound = _soundRoll.get()) sound->Play();
        }
        std::int32_t first = frame >= 7 ? dice1 : RandomFace();
        std::int32_t second = frame >= 15 ? dice2 : RandomFace();
        SetDice(first, second, RandomFace());
        co_await engine::WaitForSeconds{kFrameSeconds};
    }
    SetDice(dice1, dice2, dice3);
    co_await engine::WaitForSeconds{kSettleSeconds};

    std::int64_t total = std::int64_t{dice1} + dice2 + dice3;
    engine::Log::Info("<color=teal>RollDice</color> result : <color=orange> " +
                      std::to_string(dice1) + " | " + std::to_string(dice2) + " | " +
                      std::to_string(dice3) + "</color> total = <color=red>" +
                      std::to_string(total) + "</color>");
    if (fnComplete) fnComplete();
    co_await engine::NextFrame{};
}

void Dice::Roll(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
                std::function<void()> fnComplete) {
    StartCoroutine(RollDice(dice1, dice2, dice3, std::move(fnComplete)), "RollDice");
}
