#include "services/Option.h"

#include "engine/Application.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "ui/Color.h"
#include "ui/Label.h"

namespace {

void ShowSwitch(const engine::Handle<ui::Label>& label, const Option::Switch& toggle) {
    ui::Label* target = label.get();
    if (target == nullptr || toggle.on == nullptr) return;
    target->SetText(*toggle.on ? "ON" : "OFF");
    target->color = *toggle.on ? ui::colors::White : ui::colors::Gray;
}

void Store(engine::SettingsStore& settings, const Option::Switch& toggle) {
    settings.SetInt(toggle.key, *toggle.on ? 1 : 0);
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
    ShowSwitch(labelBgm, bgm);
    ShowSwitch(labelSound, sound);
}

void Option::OnClickBGM() {
    if (bgm.on == nullptr) return;
    *bgm.on = !*bgm.on;
    if (engine::AudioSource* music = audioSourceBGM.get()) {
        music->SetEnabled(*bgm.on);
        if (*bgm.on) {
            music->Play();
        } else {
            music->Stop();
        }
    }
    Store(engine().settings(), bgm);
    UpdateOption();
}

void Option::OnClickSound() {
    if (sound.on == nullptr) return;
    *sound.on = !*sound.on;
    Store(engine().settings(), sound);
    UpdateOption();
}

void Option::OnClickRecoveryCode() {
    ui::Label* label = labelRecoveryCode.get();
    if (label == nullptr) return;
    const std::string code = recoveryCode ? recoveryCode() : std::string();
    if (label->text() != kRecoveryCaption || code.empty()) {
        label->SetText(kRecoveryCaption);
        label->fontSize = kCaptionSize;
        return;
    }
    // Two lines, so that the whole code fits the button.
    const std::size_t half = (code.size() + 1) / 2;
    label->SetText(code.substr(0, half) + "\n" + code.substr(half));
    label->fontSize = kCodeSize;
}

void Option::OnClickBack() {
    if (ui::Label* label = labelRecoveryCode.get()) {
        label->SetText(kRecoveryCaption);
        label->fontSize = kCaptionSize;
    }
    gameObject().SetActive(false);
}
