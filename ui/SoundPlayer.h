// A control that plays a short clip at its own volume and pitch, on request or when a tap
// reaches its object. Every time it is about to play it asks the gate (the game's
// interface-sound switch); with the gate closed, or none installed, it plays nothing.
// The sound itself goes to the output that the window installs; headless it only counts.
#pragma once

#include <string>

#include "engine/Component.h"

namespace ui {

enum class SoundTrigger { OnRequest, OnTap };

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void PlaySound(const std::string& clip, float volume, float pitch) = 0;
};

class SoundPlayer : public engine::Component {
public:
    using Gate = bool (*)();

    std::string clip;
    float volume = 1;
    float pitch = 1;
    SoundTrigger trigger = SoundTrigger::OnRequest;

    void Play();
    // How many times the clip actually sounded.
    [[nodiscard]] int playCount() const { return playCount_; }

    static void SetGate(Gate gate);
    // Every control's volume is scaled by this, 0 to 1: the player's sound level.
    static void SetLevel(float level);
    [[nodiscard]] static float level();
    static void SetOutput(SoundOutput* output);
    [[nodiscard]] static SoundOutput* output();

private:
    int playCount_ = 0;
};

}  // namespace ui
