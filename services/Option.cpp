#include "services/Option.h"

#include "engine/Application.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Color.h"
#include "ui/Label.h"

namespace {

void ShowSwitch(const engine::Handle<ui::Label>& label, bool on) {
    if (ui::Label* target = label.get()) {
        target->SetText(on ? "ON" : "OFF");
        target->color = on ? ui::colors::White : ui::colors::Gray;
    }
}

void Store(engine::SettingsStore& settings, const char* key, bool on) {
    settings.SetInt(key, on ? 1 : 0);
    settings.Save();
}

}  // namespace

void Option::Init() {
    UpdateOption();
    if (ui::Label* version = labelVersion.get()) {
        version->SetText("Version " + engine::Application::version());
    }
}

void Option::UpdateOption() {
    const KobalLocalDB* session = KobalLocalDB::Instance();
    ShowSwitch(labelBgm, session->SoundBGM);
    ShowSwitch(labelSound, session->SoundEffect);
}

void Option::OnClickBGM() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    session->SoundBGM = !session->SoundBGM;
    KobalSystem* table = KobalSystem::Instance();
    if (engine::AudioSource* music = table != nullptr ? table->audioSourceBGM.get() : nullptr) {
        music->SetEnabled(session->SoundBGM);
        if (session->SoundBGM) {
            music->Play();
        } else {
            music->Stop();
        }
    }
    Store(engine().settings(), KobalLocalDB::kSoundBGMKey, session->SoundBGM);
    UpdateOption();
}

void Option::OnClickSound() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    session->SoundEffect = !session->SoundEffect;
    Store(engine().settings(), KobalLocalDB::kSoundEffectKey, session->SoundEffect);
    UpdateOption();
}

void Option::OnClickBack() {
    gameObject().SetActive(false);
}
