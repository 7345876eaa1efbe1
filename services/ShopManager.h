// The shop panel: its entries in display order, the first being the rewarded-video entry,
// and the moment on the server's clock at which the video views are renewed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Object.h"

class ShopItem;

class ShopManager : public engine::Component {
public:
    enum eItem : std::int32_t { ADView = 0 };

    // Taken from every successful payment answer.
    engine::DateTime ADComplateTime = engine::kDateTimeMin;
    std::vector<engine::Handle<ShopItem>> shopItems;

    void Init();
    void UpdateItems();
    void BackButtonClick();
};
