// The options panel: the music and sound-effect switches, stored at once on every change,
// and the version line.
#pragma once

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
    Switch bgm;
    Switch sound;
    // The music, started and stopped with its switch.
    engine::Handle<engine::AudioSource> audioSourceBGM;

    void Init();
    void OnClickBGM();
    // Takes effect with the next interface sound; nothing playing is stopped.
    void OnClickSound();
    void OnClickBack();

private:
    void UpdateOption();
};
