/*
 * Plays synthesized sound through SDL_mixer. Music is made once, on a thread or by MakeMusicNow,
 * and a Play that comes too early leaves a request in musicAsked_ that MakeMusic fulfils. Other
 * clips are made on demand and cached in clips_. mutex_ guards the music, the request and
 * channels_ but not clips_, so Play and PlaySound must be called from one thread.
 */
#include "app/front/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "engine/Log.h"

namespace front {
namespace {
constexpr int kMusicChannel = 0;
constexpr const char* kMusicClip = "bgm";
}  // namespace

Audio::Audio(Music music) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Log::Warning(std::string("no sound: ") + SDL_GetError());
        return;
    }
    // allowed_changes 0: SDL converts to the device, so every clip is 16-bit stereo at rate_.
    if (Mix_OpenAudioDevice(rate_, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        engine::Log::Warning(std::string("no sound: ") + Mix_GetError());
        // Undoes the earlier init, since the destructor returns early while open_ is false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(16);
    // Keeps channel 0 out of the choice when a clip asks for any free channel with -1.
    Mix_ReserveChannels(1);
    open_ = true;
    if (music == Music::MadeAtOnce) musicMaker_ = std::thread([this] { MakeMusic(); });
}

Audio::~Audio() {
    if (engine::AudioSource::output() == this) engine::AudioSource::SetOutput(nullptr);
    if (ui::SoundPlayer::output() == this) ui::SoundPlayer::SetOutput(nullptr);
    if (!open_) return;
    // The order matters: the thread may still store or start the music, so it is joined first, and
    // channels are halted before the samples they read are freed.
    if (musicMaker_.joinable()) musicMaker_.join();
    Mix_HaltChannel(-1);
    for (auto& [key, clip] : clips_) Mix_FreeChunk(clip.chunk);
    Mix_FreeChunk(music_.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::MakeMusic() {
    Clip music;
    music.pcm = SynthesizeMusic(rate_);
    // Mix_QuickLoad_RAW does not copy the samples, so pcm must live as long as the chunk, and the
    // move below must keep its buffer in place.
    music.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(music.pcm.data()),
                                    static_cast<Uint32>(music.pcm.size() * sizeof(std::int16_t)));
    // Locked only for the handover, so Play and Stop need not wait for the synthesis.
    std::lock_guard lock(mutex_);
    music_ = std::move(music);
    // Set even if the chunk is null, or AwaitMusic would never return.
    haveMusic_ = true;
    if (musicAsked_ && music_.chunk != nullptr) {
        Start(musicAsked_->source, music_.chunk, kMusicChannel, musicAsked_->volume, musicAsked_->loop);
    }
    musicAsked_.reset();
    musicMade_.notify_all();
}

void Audio::MakeMusicNow() {
    // A joinable thread means the music is already its job.
    if (!open_ || musicMaker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        if (haveMusic_) return;
    }
    MakeMusic();
}

void Audio::AwaitMusic() {
    if (!open_) return;
    std::unique_lock lock(mutex_);
    // Needs the music's thread or a MakeMusicNow call; without either the wait does not end.
    musicMade_.wait(lock, [this] { return haveMusic_; });
}

void Audio::Start(const engine::AudioSource* source, Mix_Chunk* chunk, int channel, int volume, bool loop) {
    if (auto playing = channels_.find(source); playing != channels_.end()) Mix_HaltChannel(playing->second);
    channel = Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
    if (channel < 0) return;
    // A channel keeps its volume from one sound to the next, so each start sets it.
    Mix_Volume(channel, volume);
    channels_[source] = channel;
}

Mix_Chunk* Audio::Chunk(const std::string& name, float pitch) {
    // Pitches that round alike share a clip: 1.004 and 1.0 both give 100, and the first one asked
    // for decides the samples.
    const int hundredths = static_cast<int>(std::lround(pitch * 100));
    auto key = std::make_pair(name, hundredths);
    auto found = clips_.find(key);
    if (found != clips_.end()) return found->second.chunk;
    Clip clip;
    clip.pcm = Repitch(SynthesizeClip(name, rate_), pitch);
    if (!clip.pcm.empty()) {
        clip.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip.pcm.data()),
                                       static_cast<Uint32>(clip.pcm.size() * sizeof(std::int16_t)));
    }
    // A clip without samples is cached too, with a null chunk that callers skip.
    return clips_.emplace(key, std::move(clip)).first->second.chunk;
}

void Audio::Play(engine::AudioSource& source) {
    if (!open_) return;
    const int volume = static_cast<int>(std::lround(source.volume * MIX_MAX_VOLUME));
    if (source.clip == kMusicClip) {
        std::lock_guard lock(mutex_);
        if (!haveMusic_) {
            if (auto playing = channels_.find(&source); playing != channels_.end()) {
                Mix_HaltChannel(playing->second);
                channels_.erase(playing);
            }
            // Replaces any earlier request, so only the latest one starts.
            musicAsked_ = Asked{&source, volume, source.loop};
        } else if (music_.chunk != nullptr) {
            Start(&source, music_.chunk, kMusicChannel, volume, source.loop);
        }
        return;
    }
    Mix_Chunk* chunk = Chunk(source.clip, source.pitch);
    if (chunk == nullptr) return;
    std::lock_guard lock(mutex_);
    Start(&source, chunk, -1, volume, source.loop);
}

void Audio::Stop(engine::AudioSource& source) {
    std::lock_guard lock(mutex_);
    // Without this, music stopped before it was made would start later.
    if (musicAsked_ && musicAsked_->source == &source) musicAsked_.reset();
    auto playing = channels_.find(&source);
    if (playing == channels_.end()) return;
    if (open_) Mix_HaltChannel(playing->second);
    channels_.erase(playing);
}

void Audio::VolumeChanged(engine::AudioSource& source) {
    const int volume = static_cast<int>(std::lround(source.volume * MIX_MAX_VOLUME));
    std::lock_guard lock(mutex_);
    if (musicAsked_ && musicAsked_->source == &source) musicAsked_->volume = volume;
    auto playing = channels_.find(&source);
    if (open_ && playing != channels_.end()) Mix_Volume(playing->second, volume);
}

void Audio::Install() {
    engine::AudioSource::SetOutput(this);
    ui::SoundPlayer::SetOutput(this);
}

void Audio::PlaySound(const std::string& clip, float volume, float pitch) {
    if (!open_) return;
    Mix_Chunk* chunk = Chunk(clip, pitch);
    if (chunk == nullptr) return;
    // Not entered in channels_, so Stop cannot reach it; with no channel free the sound is
    // dropped.
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel >= 0) Mix_Volume(channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

}  // namespace front
