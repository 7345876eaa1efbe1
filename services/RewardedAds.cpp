/*
 * Shows a rewarded video and passes its result to one of two optional callbacks, depending on
 * whether it was finished.
 */
#include "services/RewardedAds.h"

#include "engine/Log.h"

void RewardedAds::Init() {
    if (RewardedVideoService* service = RewardedVideoService::Installed()) service->Initialize(GameID);
}

void RewardedAds::ShowAdvertise() {
    RewardedVideoService* service = RewardedVideoService::Installed();
    // Neither callback is told when no video can be shown; this is only logged.
    if (service == nullptr || !service->IsReady(kPlacement)) {
        engine::Log::Error("Advertisement is Not Ready");
        return;
    }
    engine::Handle<RewardedAds> self = engine::MakeHandle(this);
    // The handle lets a late result be dropped once this object is gone.
    service->Show(kPlacement, [self](::ShowResult result) {
        if (RewardedAds* ads = self.get()) ads->ShowResult(result);
    });
}

void RewardedAds::ShowResult(::ShowResult result) {
    if (result != ::ShowResult::Finished) {
        if (onVideoNotFinished) onVideoNotFinished(result);
        return;
    }
    if (onVideoFinished) onVideoFinished();
}
