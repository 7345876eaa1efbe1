// The shop panel: its entries and the moment the rewarded-video views are renewed.
#pragma once

#include <cstdint>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/GameObject.h"

class ShopManager : public engine::Component {
public:
    enum eItem : std::int32_t { ADView = 0 };

    engine::DateTime ADComplateTime = engine::kDateTimeMin;  // on the server's clock

    void Init() {}
    void UpdateItems() {}
    void BackButtonClick() { gameObject().SetActive(false); }
};
