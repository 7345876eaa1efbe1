// The options panel: the music and sound-effect switches, stored at once on every change,
// the player's recovery code, shown on request, and the version line.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {
class AudioSource;
}

namespace ui {
class Label;
}

class Option : public engine::Component {
public:
    // One switch: the flag it flips, kept by whoever hands it in, and the settings key it is
    // stored under. A switch without a flag is left alone.
    struct Switch {
        bool* on = nullptr;
        const char* key = "";
    };

    engine::Handle<ui::Label> labelBgm;
    engine::Handle<ui::Label> labelSound;
    engine::Handle<ui::Label> labelVersion;
    // The caption of the RECOVERY CODE button, which shows the code in its place.
    engine::Handle<ui::Label> labelRecoveryCode;
    // The code that plays this device's player on another (sicbo --recover CODE); empty while
    // there is none to show.
    std::function<std::string()> recoveryCode;
    Switch bgm;
    Switch sound;
    // The music, started and stopped with its switch.
    engine::Handle<engine::AudioSource> audioSourceBGM;

    void Init();
    void OnClickBGM();
    // Takes effect with the next interface sound; nothing playing is stopped.
    void OnClickSound();
    // Shows the recovery code on the button, or its caption again.
    void OnClickRecoveryCode();
    void OnClickBack();

    static constexpr const char* kRecoveryCaption = "RECOVERY CODE";
    static constexpr float kCaptionSize = 22;
    static constexpr float kCodeSize = 13;

private:
    void UpdateOption();
};
