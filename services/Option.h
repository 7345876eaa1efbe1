// The options panel: the music and sound-effect switches, stored at once on every change,
// and the version line.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"

namespace ui {
class Label;
}

class Option : public engine::Component {
public:
    engine::Handle<ui::Label> labelBgm;
    engine::Handle<ui::Label> labelSound;
    engine::Handle<ui::Label> labelVersion;

    void Init();
    void OnClickBGM();
    // Takes effect with the next interface sound; nothing playing is stopped.
    void OnClickSound();
    void OnClickBack();

private:
    void UpdateOption();
};
