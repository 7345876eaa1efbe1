// Hands the services of the table scene what they work on and whom they tell: the session's
// sound switches and balance, the music, and the controller's quit, payments and shop.
#pragma once

#include "engine/Object.h"

namespace engine {
class AudioSource;
}

class GooglePlay;
class KobalLocalDB;
class KobalSystem;
class Option;
class Popup;
class RewardedAds;
class ShopManager;

// The scene's service objects; any of them may be missing.
struct SceneServices {
    engine::Handle<engine::AudioSource> music;
    engine::Handle<Option> option;
    engine::Handle<Popup> popup;
    engine::Handle<ShopManager> shop;
    engine::Handle<GooglePlay> googlePlay;
    engine::Handle<RewardedAds> rewardedAds;
};

// The session outlives the scene; the controller is held by handle, so a call that comes
// after it is gone does nothing.
void BindServices(KobalSystem& system, KobalLocalDB& session, const SceneServices& services);
