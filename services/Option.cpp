/*
 * Turns clicks on the options panel into changed flags, stored settings, volumes and redrawn
 * controls. The sound switches and their step buttons meet in SetLevel, which writes the flag,
 * saves it and ends in UpdateOption; that reads flag and settings back and sets widgets and
 * volumes from them. The flags belong to whoever set up the panel, and a switch with a null flag
 * is passed over. The recovery code works apart from this: its label's text alone tells whether
 * caption or code is showing.
 */
#include "services/Option.h"

#include <algorithm>
#include <string>

#include "engine/Application.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "lang/Language.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"
#include "ui/SoundPlayer.h"

namespace {

// The level to come back to when a muted sound is turned on: the last one heard.
int RememberedLevel(engine::SettingsStore& settings, const char* levelKey) {
    // The result is 1 to 100, never 0, so switching on cannot land on silence. A missing key gives
    // 100, a stored 250 is clamped to 100, and a stored 0 or -5 ends as 100 too.
    if (!settings.HasKey(levelKey)) return Option::kFullLevel;
    const int level = std::clamp(settings.GetInt(levelKey), 0, Option::kFullLevel);
    return level > 0 ? level : Option::kFullLevel;
}

void ShowLevel(const engine::Handle<ui::Button>& button, const engine::Handle<ui::Label>& state,
               const engine::Handle<ui::Label>& label, const engine::Handle<ui::ProgressBar>& bar, int level) {
    if (ui::Button* target = button.get()) target->SetLook(level > 0 ? ui::ButtonLook::Normal : ui::ButtonLook::Disabled);
    if (ui::Label* target = state.get()) {
        target->SetText(level > 0 ? lang::Tr("ON") : lang::Tr("OFF"));
        target->color = level > 0 ? ui::colors::White : ui::colors::Gray;
    }
    if (ui::Label* target = label.get()) {
        target->SetText(std::to_string(level) + "%");
        target->color = level > 0 ? ui::colors::White : ui::colors::Gray;
    }
    if (ui::ProgressBar* fill = bar.get()) fill->value = static_cast<float>(level) / Option::kFullLevel;
}

}  // namespace

int Option::StoredLevel(engine::SettingsStore& settings, const char* switchKey, const char* levelKey) {
    // A missing switch key counts as on. With switch 0 and level 40 stored the result is 0, while
    // the 40 stays in the settings.
    if (settings.HasKey(switchKey) && settings.GetInt(switchKey) <= 0) return 0;
    return RememberedLevel(settings, levelKey);
}

void Option::ApplyStoredLevels(engine::SettingsStore& settings, engine::AudioSource* music, const char* bgmKey,
                               const char* soundKey) {
    if (music != nullptr) {
        music->SetVolume(static_cast<float>(StoredLevel(settings, bgmKey, kMusicLevelKey)) / kFullLevel);
    }
    ui::SoundPlayer::SetLevel(static_cast<float>(StoredLevel(settings, soundKey, kSoundLevelKey)) / kFullLevel);
}

int Option::LevelOf(const Switch& toggle) const {
    if (toggle.on == nullptr || !*toggle.on) return 0;
    return RememberedLevel(engine().settings(), toggle.levelKey);
}

int Option::bgmLevel() const { return LevelOf(bgm); }
int Option::soundLevel() const { return LevelOf(sound); }

void Option::Init() {
    UpdateOption();
    if (ui::Label* version = labelVersion.get()) {
        version->SetText(lang::Tr("Version {version}").With("version", engine::Application::version()));
    }
}

void Option::OnClickLanguage() {
    const std::string_view next = lang::NextAfter(lang::Current());
    lang::Use(next);
    engine().settings().SetString(lang::kLanguageKey, std::string(next));
    engine().settings().Save();
    ShowLanguage();
    if (onLanguageChanged) onLanguageChanged();
}

void Option::ShowLanguage() {
    if (ui::Label* label = labelLanguage.get()) label->SetText("[b]" + std::string(lang::CurrentLanguage().name));
}

void Option::UpdateOption() {
    ShowLanguage();
    if (bgm.on != nullptr) ShowLevel(buttonBgm, labelBgm, labelBgmLevel, barBgm, bgmLevel());
    if (sound.on != nullptr) ShowLevel(buttonSound, labelSound, labelSoundLevel, barSound, soundLevel());
    // This switch has no level, so it borrows the two ends of the scale; the empty handles make
    // ShowLevel skip the percentage and the bar.
    if (quickRound.on != nullptr) ShowLevel(buttonQuickRound, labelQuickRound, {}, {}, *quickRound.on ? kFullLevel : 0);
    if (sound.on != nullptr) ui::SoundPlayer::SetLevel(static_cast<float>(soundLevel()) / kFullLevel);
    if (engine::AudioSource* music = audioSourceBGM.get(); music != nullptr && bgm.on != nullptr) {
        music->SetVolume(static_cast<float>(bgmLevel()) / kFullLevel);
    }
}

void Option::SetLevel(const Switch& toggle, int level) {
    if (toggle.on == nullptr) return;
    level = std::clamp(level, 0, kFullLevel);
    // Read before the flag is overwritten, as the music is started or stopped below only when old
    // and new differ.
    const bool wasOn = *toggle.on;
    *toggle.on = level > 0;
    engine::SettingsStore& settings = engine().settings();
    settings.SetInt(toggle.key, *toggle.on ? 1 : 0);
    // Level 0 is not stored, so the last audible level survives: muting at 40 keeps the 40, and
    // the next switch-on returns to it.
    if (level > 0) settings.SetInt(toggle.levelKey, level);
    settings.Save();
    // Addresses are compared, so the music reacts only when the member bgm itself is passed, not a
    // copy. A step from 50 to 60 leaves the flag on and so does not call Play again.
    if (engine::AudioSource* music = audioSourceBGM.get(); music != nullptr && &toggle == &bgm && wasOn != *toggle.on) {
        music->SetEnabled(*toggle.on);
        if (*toggle.on) {
            music->Play();
        } else {
            music->Stop();
        }
    }
    UpdateOption();
}

void Option::StepLevel(const Switch& toggle, int by) {
    // A muted switch counts as 0 here: stepping up from mute gives 10, whatever level was
    // remembered, and that 10 is stored in its place.
    SetLevel(toggle, LevelOf(toggle) + by);
}

void Option::OnClickBGM() {
    if (bgm.on == nullptr) return;
    SetLevel(bgm, *bgm.on ? 0 : RememberedLevel(engine().settings(), bgm.levelKey));
}

void Option::OnClickSound() {
    if (sound.on == nullptr) return;
    SetLevel(sound, *sound.on ? 0 : RememberedLevel(engine().settings(), sound.levelKey));
}

void Option::OnClickQuickRound() {
    if (quickRound.on == nullptr) return;
    *quickRound.on = !*quickRound.on;
    engine::SettingsStore& settings = engine().settings();
    settings.SetInt(quickRound.key, *quickRound.on ? 1 : 0);
    settings.Save();
    if (quickRound.changed) quickRound.changed(*quickRound.on);
    UpdateOption();
}

void Option::OnClickRecoveryCode() {
    ui::Label* label = labelRecoveryCode.get();
    if (label == nullptr) return;
    const std::string code = recoveryCode ? recoveryCode() : std::string();
    // Any text but the caption in the current language, be it a code or the "not changed" notice,
    // goes back to the caption. An empty code does the same.
    if (label->text() != lang::Tr(kRecoveryCaption).str() || code.empty()) {
        label->SetText(lang::Tr(kRecoveryCaption));
        label->fontSize = kCaptionSize;
        return;
    }
    ShowCode(code);
}

void Option::ShowCode(const std::string& code) {
    ui::Label* label = labelRecoveryCode.get();
    if (label == nullptr) return;
    // Two lines, so that the whole code fits the button.
    const std::size_t half = (code.size() + 1) / 2;
    // Half is rounded up, so an odd length puts the extra character on the first line: 9
    // characters split into 5 and 4.
    label->SetText(code.substr(0, half) + "\n" + code.substr(half));
    label->fontSize = kCodeSize;
}

void Option::OnClickNewCode() {
    if (!newRecoveryCode) return;
    // The answer may come after the panel is gone, so the callback keeps a handle instead of a
    // bare this and gives up when it is empty.
    newRecoveryCode([self = engine::MakeHandle(this)](bool taken) {
        Option* option = self.get();
        if (option == nullptr) return;
        const std::string code = taken && option->recoveryCode ? option->recoveryCode() : std::string();
        if (!code.empty()) return option->ShowCode(code);
        if (ui::Label* label = option->labelRecoveryCode.get()) {
            label->SetText(lang::Tr(kNotYetChanged));
            label->fontSize = kCaptionSize;
        }
    });
}

void Option::OnClickBack() {
    if (ui::Label* label = labelRecoveryCode.get()) {
        label->SetText(lang::Tr(kRecoveryCaption));
        label->fontSize = kCaptionSize;
    }
    gameObject().SetActive(false);
}
