/*
 * Play checks the player, the gate and the level, then counts and sends the clip to the output;
 * all players share these three settings.
 */
#include "ui/SoundPlayer.h"

namespace ui {
namespace {
SoundPlayer::Gate g_gate = nullptr;
SoundOutput* g_output = nullptr;
float g_level = 1;
}  // namespace

void SoundPlayer::SetLevel(float level) {
    g_level = level < 0 ? 0 : (level > 1 ? 1 : level);
}
float SoundPlayer::level() {
    return g_level;
}

void SoundPlayer::SetGate(Gate gate) {
    g_gate = gate;
}
void SoundPlayer::SetOutput(SoundOutput* output) {
    g_output = output;
}
SoundOutput* SoundPlayer::output() {
    return g_output;
}

void SoundPlayer::Play() {
    // The gate is called last but one, only for a live, enabled player; a level of 0 also stops
    // the count.
    if (!alive() || !enabled() || g_gate == nullptr || !g_gate() || g_level <= 0) return;
    ++playCount_;
    // A volume of 0.5 at level 0.5 goes out as 0.25.
    if (g_output != nullptr) g_output->PlaySound(clip, volume * g_level, pitch);
}

}  // namespace ui
