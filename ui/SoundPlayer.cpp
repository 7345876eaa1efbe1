#include "ui/SoundPlayer.h"

namespace ui {
namespace {
SoundPlayer::Gate g_gate = nullptr;
SoundOutput* g_output = nullptr;
}  // namespace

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
    if (!alive() || !enabled() || g_gate == nullptr || !g_gate()) return;
    ++playCount_;
    if (g_output != nullptr) g_output->PlaySound(clip, volume, pitch);
}

}  // namespace ui
