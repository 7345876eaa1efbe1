// The game's contact with the rewarded-video service.
#pragma once

#include "services/MonoSingleton.h"
#include "services/RewardedVideoService.h"

class RewardedAds : public MonoSingleton<RewardedAds> {
public:
    void Init() {}
    void ShowAdvertise() {}
    void ShowResult(ShowResult) {}
};
