/*
 * Keeps a source's play state and reports changes to the installed output.
 */
#include "engine/AudioSource.h"

#include "engine/GameObject.h"

namespace engine {
namespace {
// Not owned: an output must be uninstalled before it is destroyed.
AudioOutput* g_output = nullptr;
}

void AudioSource::SetOutput(AudioOutput* output) { g_output = output; }
AudioOutput* AudioSource::output() { return g_output; }

void AudioSource::Play() {
    if (!alive() || !isActiveAndEnabled()) return;
    playing_ = true;
    ++playCount_;
    if (g_output != nullptr) g_output->Play(*this);
}

void AudioSource::SetVolume(float level) {
    volume = level;
    if (g_output != nullptr) g_output->VolumeChanged(*this);
}

void AudioSource::Stop() {
    // Disabling and then destroying a playing source thus tells the output once.
    if (!playing_) return;
    playing_ = false;
    if (g_output != nullptr) g_output->Stop(*this);
}

}  // namespace engine
