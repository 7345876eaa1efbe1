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

Audio::Audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Log::Warning(std::string("no sound: ") + SDL_GetError());
        return;
    }
    // allowed_changes 0: SDL converts to the device, so every clip is 16-bit stereo at rate_.
    if (Mix_OpenAudioDevice(rate_, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        engine::Log::Warning(std::string("no sound: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(16);
    Mix_ReserveChannels(1);
    open_ = true;
}

Audio::~Audio() {
    if (engine::AudioSource::output() == this) engine::AudioSource::SetOutput(nullptr);
    if (ui::SoundPlayer::output() == this) ui::SoundPlayer::SetOutput(nullptr);
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [key, clip] : clips_) Mix_FreeChunk(clip.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* Audio::Chunk(const std::string& name, float pitch) {
    const int hundredths = static_cast<int>(std::lround(pitch * 100));
    auto key = std::make_pair(name, hundredths);
    auto found = clips_.find(key);
    if (found != clips_.end()) return found->second.chunk;
    Clip clip;
    clip.pcm =
        name == kMusicClip ? SynthesizeMusic(rate_) : Repitch(SynthesizeClip(name, rate_), pitch);
    if (!clip.pcm.empty()) {
        clip.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip.pcm.data()),
                                       static_cast<Uint32>(clip.pcm.size() * sizeof(std::int16_t)));
    }
    return clips_.emplace(key, std::move(clip)).first->second.chunk;
}

void Audio::Play(engine::AudioSource& source) {
    if (!open_) return;
    Mix_Chunk* chunk = Chunk(source.clip, source.pitch);
    if (chunk == nullptr) return;
    int channel = source.clip == kMusicClip ? kMusicChannel : -1;
    if (auto playing = channels_.find(&source); playing != channels_.end())
        Mix_HaltChannel(playing->second);
    channel = Mix_PlayChannel(channel, chunk, source.loop ? -1 : 0);
    if (channel < 0) return;
    Mix_Volume(channel, static_cast<int>(std::lround(source.volume * MIX_MAX_VOLUME)));
    channels_[&source] = channel;
}

void Audio::Stop(engine::AudioSource& source) {
    auto playing = channels_.find(&source);
    if (playing == channels_.end()) return;
    if (open_) Mix_HaltChannel(playing->second);
    channels_.erase(playing);
}

void Audio::Install() {
    engine::AudioSource::SetOutput(this);
    ui::SoundPlayer::SetOutput(this);
}

void Audio::PlaySound(const std::string& clip, float volume, float pitch) {
    if (!open_) return;
    Mix_Chunk* chunk = Chunk(clip, pitch);
    if (chunk == nullptr) return;
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel >= 0) Mix_Volume(channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

}  // namespace front
