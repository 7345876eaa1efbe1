// The options panel: the music and sound-effect switches ("ON"/"OFF"), each with a level
// beside it, 0 to 100 in steps of 10, stored at once on every change, and the version line.
// The switch says whether the sound is on at all, the level how loud it is when on: a stored
// "off" reads as level 0, a stored "on" with no level as 100. Switching on again brings back
// the last level heard; stepping down to 0 switches off. It also shows the player's recovery
// code, on request, and gives the player a new one, which ends the old on every other device.
// The QUICK ROUND switch ("ON"/"OFF") is stored at once too, and takes effect with the next roll.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "lang/Text.h"

namespace engine {
class AudioSource;
class SettingsStore;
}  // namespace engine

namespace ui {
class Button;
class Label;
class ProgressBar;
}  // namespace ui

class Option : public engine::Component {
public:
    // One switch: the flag it flips, kept by whoever hands it in, the settings key it is
    // stored under and the key of its level. A switch without a flag is left alone.
    struct Switch {
        bool* on = nullptr;
        const char* key = "";
        const char* levelKey = "";
    };

    // A plain switch: the flag it flips, its settings key and who is told of a change.
    struct Toggle {
        bool* on = nullptr;
        const char* key = "";
        std::function<void(bool on)> changed;
    };

    static constexpr const char* kMusicLevelKey = "MusicLevel";
    static constexpr const char* kSoundLevelKey = "SoundLevel";
    static constexpr int kLevelStep = 10;
    static constexpr int kFullLevel = 100;

    engine::Handle<ui::Label> labelBgm;
    engine::Handle<ui::Label> labelSound;
    engine::Handle<ui::Label> labelVersion;
    engine::Handle<ui::Label> labelBgmLevel;
    engine::Handle<ui::Label> labelSoundLevel;
    // The switches' buttons: lit when on, dimmed when off, so the two states differ at a glance.
    engine::Handle<ui::Button> buttonBgm;
    engine::Handle<ui::Button> buttonSound;
    engine::Handle<ui::ProgressBar> barBgm;
    engine::Handle<ui::ProgressBar> barSound;
    // The LANGUAGE button's caption: the language in play, named in itself.
    engine::Handle<ui::Label> labelLanguage;
    // Told of each change of language (the page's lang attribute follows it).
    std::function<void()> onLanguageChanged;
    // The caption of the RECOVERY CODE button, which shows the code in its place.
    engine::Handle<ui::Label> labelRecoveryCode;
    // The code that plays this device's player on another (sicbo --recover); empty while
    // there is none to show.
    std::function<std::string()> recoveryCode;
    // Asks the server for a new recovery code, which ends the one shown so far on every other
    // device; calls back with whether the server took it.
    std::function<void(std::function<void(bool taken)>)> newRecoveryCode;
    Switch bgm;
    Switch sound;
    Toggle quickRound;
    engine::Handle<ui::Button> buttonQuickRound;
    engine::Handle<ui::Label> labelQuickRound;
    // The music, started and stopped with its switch and as loud as its level.
    engine::Handle<engine::AudioSource> audioSourceBGM;

    // The level a switch stands at in the settings: 0 when off.
    [[nodiscard]] static int StoredLevel(engine::SettingsStore& settings, const char* switchKey, const char* levelKey);
    // Sets the music's volume and the interface sounds' level from the settings, by the
    // keys of the two switches.
    static void ApplyStoredLevels(engine::SettingsStore& settings, engine::AudioSource* music, const char* bgmKey,
                                  const char* soundKey);

    void Init();
    // Switches off, or on at the last level heard.
    void OnClickBGM();
    // Takes effect with the next interface sound; nothing playing is stopped.
    void OnClickSound();
    void OnClickBgmDown() { StepLevel(bgm, -kLevelStep); }
    void OnClickBgmUp() { StepLevel(bgm, kLevelStep); }
    void OnClickSoundDown() { StepLevel(sound, -kLevelStep); }
    void OnClickSoundUp() { StepLevel(sound, kLevelStep); }
    void OnClickQuickRound();
    // The next language, at once, kept in the settings.
    void OnClickLanguage();
    // Shows the recovery code on the button, or its caption again.
    void OnClickRecoveryCode();
    // A new recovery code, shown once the server has taken it.
    void OnClickNewCode();
    void OnClickBack();

    [[nodiscard]] int bgmLevel() const;
    [[nodiscard]] int soundLevel() const;

    static constexpr const char* kRecoveryCaption = lang::Mark("RECOVERY CODE");
    // While the server has not taken the new code; the next login gives it again.
    static constexpr const char* kNotYetChanged = lang::Mark("NOT CHANGED YET");
    static constexpr float kCaptionSize = 22;
    static constexpr float kCodeSize = 13;

private:
    void ShowCode(const std::string& code);
    void UpdateOption();
    void ShowLanguage();
    void SetLevel(const Switch& toggle, int level);
    void StepLevel(const Switch& toggle, int by);
    [[nodiscard]] int LevelOf(const Switch& toggle) const;
};
