#include "table/KobalLocalDB.h"

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "rules/Chips.h"
#include "table/KobalSystem.h"

namespace {

// The stored switch, or on (and stored as 1) when the store has none.
bool ReadSwitch(engine::SettingsStore& settings, const char* key) {
    if (settings.HasKey(key)) return settings.GetInt(key) > 0;
    settings.SetInt(key, 1);
    return true;
}

}  // namespace

void KobalLocalDB::Init(std::int64_t startBalance, std::int64_t dataShowCount) {
    LastWin = 0;
    TotalBet = 0;
    TotalBalance = startBalance;
    BeforeBalance = startBalance;
    BeforeTotalBet = 0;
    TotalGameCount = 0;
    DataShowCount = dataShowCount;

    engine::SettingsStore& settings = engine::TheEngine().settings();
    SoundBGM = ReadSwitch(settings, kSoundBGMKey);
    bool effectStored = settings.HasKey(kSoundEffectKey);
    SoundEffect = ReadSwitch(settings, kSoundEffectKey);
    if (!effectStored) settings.Save();

    KobalSystem* table = KobalSystem::Instance();
    engine::AudioSource* music = table != nullptr ? table->audioSourceBGM.get() : nullptr;
    if (music == nullptr) return;
    if (SoundBGM) {
        music->SetEnabled(true);
        music->Play();
    } else {
        music->SetEnabled(false);
        music->Stop();
    }
}

std::int64_t KobalLocalDB::Bet(std::int32_t betType) {
    return rules::ChipValue(betType);
}
