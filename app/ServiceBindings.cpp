/*
 * Connects the services of the table scene to the session and the controller. What a service reads
 * or switches it gets as an address or reference into the session, and what it sets off goes
 * through a handle to the controller. Each service is looked up through its own handle first and
 * passed over when it is missing, so a scene with only some of them can be bound too. The shop's
 * entries must already be in its list by then, since one added later gets no video views.
 */
#include "app/ServiceBindings.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "lang/Text.h"
#include "protocol/WireNames.h"
#include "services/GooglePlay.h"
#include "services/Option.h"
#include "services/Popup.h"
#include "services/RewardedAds.h"
#include "services/ShopItem.h"
#include "services/ShopManager.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

namespace {

constexpr const char* kVideoNotBooked = lang::Mark("NO CHIPS");


// The video entry's counts from the session; its time, shop and taps from the controller.
class SessionVideoViews final : public ShopItem::VideoViews {
public:
    SessionVideoViews(engine::Handle<KobalSystem> system, const KobalLocalDB& session)
        : system_(std::move(system)), session_(session) {}

    [[nodiscard]] std::int64_t ADViewCount() const override { return session_.ADViewCount; }
    [[nodiscard]] std::int64_t ADViewMax() const override { return session_.ADViewMax; }
    // Without a controller there is no time to wait for, so the answer is zero rather than an
    // error.
    [[nodiscard]] engine::TimeSpan ADremainTime() const override {
        const KobalSystem* system = system_.get();
        return system != nullptr ? system->ADremainTime() : engine::TimeSpan::zero();
    }
    [[nodiscard]] bool ShopShown() const override {
        // The panel counts as shown only while it and its parents are active; a missing controller
        // or shop counts as not shown.
        const KobalSystem* system = system_.get();
        const ShopManager* shop = system != nullptr ? system->shop.get() : nullptr;
        return shop != nullptr && shop->gameObject().activeInHierarchy();
    }
    void OnClickAD() override {
        if (KobalSystem* system = system_.get()) system->OnClickAD();
    }
    void OnClickShop() override {
        if (KobalSystem* system = system_.get()) system->OnClickShop();
    }

private:
    engine::Handle<KobalSystem> system_;
    const KobalLocalDB& session_;
};

}  // namespace

void BindServices(KobalSystem& system, KobalLocalDB& session, const SceneServices& services) {
    engine::Handle<KobalSystem> controller = engine::MakeHandle(system);
    if (Option* option = services.option.get()) {
        // The option gets the address of the session's own switch, not a copy of its value,
        // together with the keys.
        option->bgm = {&session.SoundBGM, KobalLocalDB::kSoundBGMKey, Option::kMusicLevelKey};
        option->sound = {&session.SoundEffect, KobalLocalDB::kSoundEffectKey, Option::kSoundLevelKey};
        // The third part is a callback here, where the two sounds have a level key: the table
        // itself has to hear of the new value.
        option->quickRound = {&session.QuickRound, KobalLocalDB::kQuickRoundKey, [controller](bool on) {
                                  if (KobalSystem* table = controller.get()) table->SetQuickRound(on);
                              }};
        option->audioSourceBGM = services.music;
    }
    if (Popup* popup = services.popup.get()) {
        popup->onQuit = [controller] {
            if (KobalSystem* table = controller.get()) table->GameQuit();
        };
    }
    if (ShopManager* shop = services.shop.get()) {
        for (const engine::Handle<ShopItem>& item : shop->shopItems) {
            // The views hold no state of their own, yet each entry owns a separate object, because
            // unique_ptr cannot share one.
            if (ShopItem* entry = item.get())
                entry->videoViews = std::make_unique<SessionVideoViews>(controller, session);
        }
    }
    if (GooglePlay* play = services.googlePlay.get()) {
        // Captures the session and not a number, so the balance is summed when the score is asked
        // for, not when the scene is bound.
        play->scoreToReport = [&session] { return session.TotalBalance(); };
    }
    if (RewardedAds* ads = services.rewardedAds.get()) {
        ads->onVideoFinished = [controller] {
            if (KobalSystem* table = controller.get()) table->Payment("", wire::payment::ad_view);
        };
        // A video that ends early pays nothing; the player is told rather than left guessing.
        ads->onVideoNotFinished = [controller](ShowResult result) {
            KobalSystem* table = controller.get();
            if (table == nullptr) return;
            // Skipped alone gets the first text; whatever else is reported here reads as a video
            // that could not be shown.
            table->OnMessage(lang::Tr(kVideoNotBooked),
                             result == ShowResult::Skipped ? lang::Tr("The video was closed before its end: it pays nothing.")
                                                           : lang::Tr("The video could not be shown. Please try again."),
                             2.0f);
        };
    }
}
