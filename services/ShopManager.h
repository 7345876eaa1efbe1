// The shop panel: its entries in display order, the first being the rewarded-video entry,
// and the moment on the server's clock at which the video views are renewed. Under the
// entry, while the shop is shown, a line says what a video pays and when the views renew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "lang/Text.h"

class ShopItem;
namespace ui {
class Label;
}

class ShopManager : public engine::Component {
public:
    enum eItem : std::int32_t { ADView = 0 };

    // Taken from every successful payment answer.
    engine::DateTime ADComplateTime = engine::kDateTimeMin;
    std::vector<engine::Handle<ShopItem>> shopItems;
    // What a video watched to the end pays, as the server last paid it; 0 while unknown.
    std::int64_t adReward = 0;
    engine::Handle<ui::Label> labelTerms;

    // "Each video watched to the end pays $ 100,000.\nViews renew in 5 h 12 min."
    [[nodiscard]] static std::string TermsText(std::int64_t reward, engine::TimeSpan remain);
    [[nodiscard]] static lang::Text Terms(std::int64_t reward, engine::TimeSpan remain);

    void Init();
    void Update() override;
    void UpdateItems();
    void BackButtonClick();
};
