// Sound through SDL_mixer: the music loop on a channel of its own, clips on the others.
// It is both the engine's audio output (the music source) and the sound controls' output
// (chips, dice, buttons). Every clip is made the first time it is asked for. Without a
// sound device the game goes on silent.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "app/front/Synth.h"
#include "engine/AudioSource.h"
#include "ui/SoundPlayer.h"

struct Mix_Chunk;

namespace front {

class Audio final : public engine::AudioOutput, public ui::SoundOutput {
public:
    Audio();
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    [[nodiscard]] bool open() const { return open_; }

    void Play(engine::AudioSource& source) override;
    void Stop(engine::AudioSource& source) override;
    void PlaySound(const std::string& clip, float volume, float pitch) override;
    // Installs this as the output of the music source and of every sound control; the
    // destructor takes it out again.
    void Install();

private:
    struct Clip {
        Pcm pcm;
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* Chunk(const std::string& name, float pitch);

    bool open_ = false;
    int rate_ = 44100;
    std::map<std::pair<std::string, int>, Clip> clips_;  // by name and pitch in hundredths
    std::map<const engine::AudioSource*, int> channels_;
};

}  // namespace front
