/*
 * Checks generated sound held as interleaved 16-bit stereo: the music's length and level, the
 * named clips, and repitching.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/front/Synth.h"

namespace {

int Peak(const front::Pcm& pcm) {
    int peak = 0;
    // Widened to int, a sample of -32768 counts as 32768.
    for (std::int16_t sample : pcm) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    return peak;
}

TEST(Synth, MusicIsEightBarsOfStereoAtAComfortableLevel) {
    const int rate = 22050;
    front::Pcm music = front::SynthesizeMusic(rate);
    // Eight bars of four beats at 96 a minute last 20 seconds: 441,000 frames, or 882,000 samples.
    const double seconds = 8 * 4 * 60.0 / 96.0;
    EXPECT_EQ(music.size(), 2 * static_cast<std::size_t>(seconds * rate));
    EXPECT_GT(Peak(music), 32767 * 0.4);
    EXPECT_LE(Peak(music), 32767 * 0.46);
}

TEST(Synth, ClipsAreShortAndAudibleAndUnknownOnesEmpty) {
    for (const char* name : {"chip", "roll", "click", "win", "lose"}) {
        front::Pcm clip = front::SynthesizeClip(name, 22050);
        SCOPED_TRACE(name);
        EXPECT_FALSE(clip.empty());
        EXPECT_LE(clip.size(), 2U * 22050U);
        EXPECT_GT(Peak(clip), 10000);
    }
    EXPECT_TRUE(front::SynthesizeClip("trumpet", 22050).empty());
    EXPECT_NE(front::SynthesizeClip("win", 22050), front::SynthesizeClip("lose", 22050));
}

TEST(Synth, RepitchChangesTheLengthByThePitch) {
    front::Pcm clip = front::SynthesizeClip("roll", 22050);
    // Half a size is its frames, so a quarter of the clip's size is half its frames; pitch 0.5
    // doubles them.
    EXPECT_EQ(front::Repitch(clip, 2.0f).size() / 2, clip.size() / 4);
    EXPECT_EQ(front::Repitch(clip, 0.5f).size() / 2, clip.size());
    EXPECT_EQ(front::Repitch(clip, 1.0f), clip);
}

}  // namespace
