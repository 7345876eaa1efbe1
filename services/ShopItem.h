// One entry of the shop. The rewarded-video entry shows the views left, "VIEW(n/m)"; with
// none left, a countdown to the renewal that steps once per second of real time and cannot
// be tapped; once the renewal time is reached, "REFRESH", which asks the server for fresh
// counts once that time has passed.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "services/ShopManager.h"

namespace ui {
class Label;
class TapArea;
}  // namespace ui

class ShopItem : public engine::Component {
public:
    static constexpr const char* kCountdownRoutine = "CorShowADTime";

    engine::Handle<ui::Label> labelPrice;
    engine::Handle<ui::TapArea> col;  // while disabled the entry ignores taps

    [[nodiscard]] ShopManager::eItem State() const { return state; }
    void UpdateItem();
    void BuyButtonClick();

private:
    friend class ShopManager;

    engine::Routine CorShowADTime();

    ShopManager::eItem state = ShopManager::ADView;
};
