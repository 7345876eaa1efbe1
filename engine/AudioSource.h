// An audio source of the scene: a clip that can be enabled, played and stopped. The state
// lives here; the sound itself comes from an AudioOutput that the front end installs.
// Without one (headless, tests) the source is silent but keeps the same state.
#pragma once

#include <string>

#include "engine/Component.h"

namespace engine {

class AudioSource;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void Play(AudioSource& source) = 0;
    virtual void Stop(AudioSource& source) = 0;
    // The source's volume changed while it may be playing.
    virtual void VolumeChanged(AudioSource& /*source*/) {}
};

class AudioSource : public Component {
public:
    std::string clip;
    bool loop = false;
    float volume = 1.0f;
    float pitch = 1.0f;

    // Plays only while enabled on a shown object; a new Play starts the clip over.
    void Play();
    void Stop();
    // Takes effect at once, also on a clip that plays.
    void SetVolume(float level);
    [[nodiscard]] bool isPlaying() const { return playing_; }
    [[nodiscard]] int playCount() const { return playCount_; }
    // Called by the output when a clip that does not loop has finished.
    void OnFinished() { playing_ = false; }

    static void SetOutput(AudioOutput* output);
    [[nodiscard]] static AudioOutput* output();

protected:
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Stop(); }

private:
    bool playing_ = false;
    int playCount_ = 0;
};

}  // namespace engine
