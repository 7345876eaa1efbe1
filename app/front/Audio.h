// Sound through SDL_mixer: the music loop on a channel of its own, clips on the others.
// It is both the engine's audio output (the music source) and the sound controls' output
// (chips, dice, buttons). The music is made on a thread of its own from the start, so the
// first frames wait for none of it: asked for sooner, it starts once it is made. Every clip
// is made the first time it is asked for. Without a sound device the game goes on silent.
// A page has no threads, and its sound starts only with the player's first tap or key: there
// the music is made when asked (MadeWhenAsked, MakeMusicNow), not before the table opens.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/front/Synth.h"
#include "engine/AudioSource.h"
#include "ui/SoundPlayer.h"

struct Mix_Chunk;

namespace front {

class Audio final : public engine::AudioOutput, public ui::SoundOutput {
public:
    enum class Music { MadeAtOnce, MadeWhenAsked };

    explicit Audio(Music music = Music::MadeAtOnce);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    [[nodiscard]] bool open() const { return open_; }
    // Returns once the music is made (and playing, if it was asked for).
    void AwaitMusic();
    // Makes the music here and now, unless it is made already (a page's first tap).
    void MakeMusicNow();

    void Play(engine::AudioSource& source) override;
    void Stop(engine::AudioSource& source) override;
    void VolumeChanged(engine::AudioSource& source) override;
    void PlaySound(const std::string& clip, float volume, float pitch) override;
    // Installs this as the output of the music source and of every sound control; the
    // destructor takes it out again.
    void Install();

private:
    struct Clip {
        Pcm pcm;
        Mix_Chunk* chunk = nullptr;
    };
    struct Asked {
        const engine::AudioSource* source;
        int volume;
        bool loop;
    };
    Mix_Chunk* Chunk(const std::string& name, float pitch);
    void MakeMusic();
    // With mutex_ held.
    void Start(const engine::AudioSource* source, Mix_Chunk* chunk, int channel, int volume, bool loop);

    bool open_ = false;
    int rate_ = 44100;
    std::map<std::pair<std::string, int>, Clip> clips_;  // by name and pitch in hundredths
    std::mutex mutex_;  // the music and the channels, shared with the music's thread
    std::condition_variable musicMade_;
    Clip music_;
    bool haveMusic_ = false;
    std::optional<Asked> musicAsked_;  // before it was made
    std::map<const engine::AudioSource*, int> channels_;
    std::thread musicMaker_;
};

}  // namespace front
