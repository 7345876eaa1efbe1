// The game's sounds, made at start-up: no sound file ships with the game. Every clip is
// 16-bit stereo PCM, interleaved, at the rate asked for.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace front {

using Pcm = std::vector<std::int16_t>;

// A lounge loop of four seventh chords over a walking bass; its end joins its start.
[[nodiscard]] Pcm SynthesizeMusic(int rate);
// The table's clips by the names its sound controls give them: "chip", two chips clicking;
// "roll", dice rattling in a cup; "click", a soft tick for buttons; "win", a rising chime for
// a round that came out ahead; "lose", a soft falling pair for one that did not.
// Unknown names give an empty clip.
[[nodiscard]] Pcm SynthesizeClip(std::string_view name, int rate);
// The clip played faster (pitch above 1) or slower, by linear interpolation.
[[nodiscard]] Pcm Repitch(const Pcm& clip, float pitch);

}  // namespace front
