// One entry of the shop. The rewarded-video entry shows the views left, "VIEW(n/m)"; with
// none left, a countdown to the renewal that steps once per second of real time and cannot
// be tapped; once the renewal time is reached, "REFRESH", which asks the server for fresh
// counts once that time has passed.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Clock.h"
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
    // What the rewarded-video entry reads and asks for, handed in by the table scene.
    // Without it the entry keeps its caption and ignores taps.
    class VideoViews {
    public:
        virtual ~VideoViews() = default;
        [[nodiscard]] virtual std::int64_t ADViewCount() const = 0;  // views left
        [[nodiscard]] virtual std::int64_t ADViewMax() const = 0;
        // The renewal time minus the server clock; negative once it has passed.
        [[nodiscard]] virtual engine::TimeSpan ADremainTime() const = 0;
        [[nodiscard]] virtual bool ShopShown() const = 0;
        virtual void OnClickAD() = 0;    // shows a video
        virtual void OnClickShop() = 0;  // asks the server for fresh counts
    };

    static constexpr const char* kCountdownRoutine = "CorShowADTime";

    engine::Handle<ui::Label> labelPrice;
    engine::Handle<ui::TapArea> col;  // while disabled the entry ignores taps
    std::unique_ptr<VideoViews> videoViews;

    [[nodiscard]] ShopManager::eItem State() const { return state; }
    void UpdateItem();
    void BuyButtonClick();

private:
    friend class ShopManager;

    engine::Routine CorShowADTime();
    [[nodiscard]] engine::TimeSpan RemainTime() const;

    ShopManager::eItem state = ShopManager::ADView;
};
