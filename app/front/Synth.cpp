/*
 * Builds sounds from sine waves and noise, with no input but a sample rate and a clip name. Sounds
 * are summed as doubles in a Mix, and ToPcm scales the finished sum once to 16-bit stereo. Music
 * and the win and lose clips are made of Notes, while chips, clicks and rolls are short bursts of
 * tone and noise. Repitch works on finished PCM and needs nothing from the other functions.
 */
#include "app/front/Synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace front {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

// Sums are kept as doubles because overlapping sounds may go far past the 16-bit range before
// ToPcm scales them.
struct Mix {
    std::vector<double> left, right;
    explicit Mix(std::size_t frames) : left(frames), right(frames) {}
    void Add(std::size_t frame, double value, double pan = 0.5) {
        // Frames past the end are dropped, so a burst that runs over is cut off. Note wraps its
        // frame numbers itself before it calls this.
        if (frame >= left.size()) return;
        // A pan of 0 is all left, 1 all right, and 0.5 puts half the value in each.
        left[frame] += value * (1 - pan);
        right[frame] += value * pan;
    }
    // Scaled so the loudest sample reaches peak.
    [[nodiscard]] Pcm ToPcm(double peak) const {
        // The tiny starting value keeps a silent mix from dividing by zero.
        double loudest = 1e-9;
        for (std::size_t i = 0; i < left.size(); ++i) {
            loudest = std::max({loudest, std::abs(left[i]), std::abs(right[i])});
        }
        // A peak of 0.45 with a loudest sum of 0.5 gives a gain of about 29490. As the whole mix
        // is scaled to its peak, levels count only in relation to other sounds in the same mix.
        double gain = peak * 32767.0 / loudest;
        Pcm pcm(left.size() * 2);
        for (std::size_t i = 0; i < left.size(); ++i) {
            pcm[2 * i] = static_cast<std::int16_t>(std::lround(left[i] * gain));
            pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(right[i] * gain));
        }
        return pcm;
    }
};

double Frequency(int midiNote) {
    // Note 69 is 440 Hz and every 12 notes double it, so 81 is 880 Hz.
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// A note with a soft attack and an exponential fade; wraps past the end so a loop is seamless.
// Its partials are phasors turned a fixed angle a sample and its fade a fixed factor: a few
// multiplications a sample instead of three sines and an exponential.
void Note(Mix& mix, double startSeconds, double seconds, int midiNote, double level, double pan,
          int rate, double brightness) {
    const std::size_t total = mix.left.size();
    const std::size_t start = static_cast<std::size_t>(startSeconds * rate);
    const std::size_t length = static_cast<std::size_t>(seconds * rate);
    // One sample's turn of the phasor. After n samples the imaginary part of first is the sine of
    // n times that angle.
    const std::complex<double> turn = std::polar(1.0, kTau * Frequency(midiNote) / rate);
    // Over the whole note the fade comes down to exp(-3), about 0.05 of its start.
    const double fadeStep = std::exp(-3.0 / (seconds * rate));
    // The attack rises in a straight line over 0.02 seconds, which is 882 samples at a rate of
    // 44100.
    const double attackStep = 1.0 / (0.02 * rate);
    std::complex<double> first(1, 0);
    double fade = 1;
    for (std::size_t i = 0; i < length; ++i) {
        // Squaring a phasor doubles its angle and cubing triples it, which gives the second and
        // third harmonics.
        const std::complex<double> second = first * first, third = second * first;
        double envelope = std::min(1.0, static_cast<double>(i) * attackStep) * fade;
        double wave = first.imag() + brightness * second.imag() / 2 +
                      brightness * brightness * third.imag() / 3;
        // In the music's last bar the final arpeggio note starts half a beat before the end and
        // lasts a whole beat, so its second half lands on the first half beat of the loop.
        mix.Add((start + i) % total, level * envelope * wave, pan);
        first *= turn;
        fade *= fadeStep;
        // Rounding would slowly change the phasor's length.
        if (i % 4096 == 4095) first /= std::abs(first);
    }
}

}  // namespace

Pcm SynthesizeMusic(int rate) {
    // 96 beats a minute make a beat of 0.625 seconds, so eight bars of four beats last 20 seconds.
    constexpr double kBeat = 60.0 / 96.0;
    // Cmaj7, Am7, Dm7, G7: two bars each, four beats a bar.
    const int chords[4][4] = {
        {60, 64, 67, 71}, {57, 60, 64, 67}, {62, 65, 69, 72}, {55, 59, 62, 65}};
    const int bass[4][4] = {{36, 40, 43, 45}, {33, 36, 40, 43}, {38, 41, 45, 47}, {31, 35, 38, 41}};
    const double bars = 8;
    Mix mix(static_cast<std::size_t>(bars * 4 * kBeat * rate));
    for (int bar = 0; bar < 8; ++bar) {
        const int chord = bar / 2;
        const double barStart = bar * 4 * kBeat;
        for (int voice = 0; voice < 4; ++voice) {
            Note(mix, barStart, 4 * kBeat, chords[chord][voice], 0.18, 0.3 + 0.13 * voice, rate,
                 0.2);
        }
        for (int beat = 0; beat < 4; ++beat) {
            Note(mix, barStart + beat * kBeat, kBeat * 0.9, bass[chord][beat], 0.5, 0.5, rate, 0.5);
        }
        // A light arpeggio on the off-beats.
        for (int step = 0; step < 4; ++step) {
            // The bar number shifts the starting tone, so the second bar of a chord begins one
            // chord tone later than the first. Adding 12 lifts the notes an octave above the held
            // chord.
            Note(mix, barStart + (step + 0.5) * kBeat, kBeat, chords[chord][(step + bar) % 4] + 12,
                 0.08, 0.7 - 0.1 * step, rate, 0.1);
        }
    }
    return mix.ToPcm(0.45);
}

Pcm SynthesizeClip(std::string_view name, int rate) {
    // A fixed seed on a local generator makes a clip come out the same on every call with the same
    // rate.
    std::mt19937 noise(1234);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    auto clicks = [&](std::initializer_list<double> times, double seconds, double tone,
                      double level) {
        Mix mix(static_cast<std::size_t>(seconds * rate));
        for (double at : times) {
            const std::size_t start = static_cast<std::size_t>(at * rate);
            // A burst stops after 0.03 seconds, when its decay has fallen to exp(-5), under one
            // percent, so the cut is hardly heard.
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.03 * rate); ++i) {
                double t = static_cast<double>(i) / rate;
                double decay = std::exp(-t / 0.006);
                mix.Add(start + i,
                        level * decay * (0.6 * std::sin(kTau * tone * t) + 0.4 * white(noise)));
            }
        }
        return mix.ToPcm(0.6);
    };
    if (name == "win" || name == "lose") {
        // A win rises through a major chord like a bell; a loss falls a minor third, softly.
        const bool win = name == "win";
        // The lengths leave room for the last note: a win's ends at 0.87 of 1.0 seconds and a
        // loss's at 0.77 of 0.8. A longer note would wrap round and sound at the clip's start.
        Mix mix(static_cast<std::size_t>((win ? 1.0 : 0.8) * rate));
        const int notes[] = {72, 76, 79, 84};
        if (win) {
            for (int i = 0; i < 4; ++i) Note(mix, 0.09 * i, 0.6, notes[i], 0.3, 0.35 + 0.1 * i, rate, 0.6);
        } else {
            Note(mix, 0.0, 0.35, 67, 0.3, 0.45, rate, 0.15);
            Note(mix, 0.22, 0.55, 63, 0.3, 0.55, rate, 0.15);
        }
        return mix.ToPcm(win ? 0.5 : 0.4);
    }
    if (name == "chip") return clicks({0.0, 0.045}, 0.12, 3200, 1.0);
    if (name == "click") return clicks({0.0}, 0.05, 1800, 0.6);
    if (name == "roll") {
        std::uniform_real_distribution<double> when(0.0, 0.5);
        Mix mix(static_cast<std::size_t>(0.6 * rate));
        for (int hit = 0; hit < 14; ++hit) {
            // Start times and noise come from the same generator, so changing the number of draws
            // changes the hits that follow. A hit starts before 0.5 seconds and lasts 0.025, which
            // fits in the 0.6 of the mix.
            const std::size_t start = static_cast<std::size_t>(when(noise) * rate);
            const double tone = 900 + 120 * hit;
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.025 * rate); ++i) {
                double t = static_cast<double>(i) / rate;
                mix.Add(
                    start + i,
                    std::exp(-t / 0.005) * (0.5 * std::sin(kTau * tone * t) + 0.5 * white(noise)),
                    0.3 + 0.03 * hit);
            }
        }
        return mix.ToPcm(0.6);
    }
    return {};
}

Pcm Repitch(const Pcm& clip, float pitch) {
    // Clips of fewer than two frames and pitches within a thousandth of 1 come back unchanged, as
    // does any clip when the pitch is zero or below.
    if (pitch <= 0 || clip.size() < 4 || std::abs(pitch - 1.0f) < 1e-3f) return clip;
    const std::size_t frames = clip.size() / 2;
    const std::size_t outFrames = static_cast<std::size_t>(static_cast<double>(frames) / pitch);
    Pcm out(outFrames * 2);
    for (std::size_t i = 0; i < outFrames; ++i) {
        // At pitch 1.5, output frame 3 reads position 4.5, halfway between source frames 4 and 5.
        double source = static_cast<double>(i) * pitch;
        std::size_t a = std::min(static_cast<std::size_t>(source), frames - 1);
        // The last position may lie past the last frame: 1000 frames at pitch 0.5 end at 999.5.
        // Both neighbours are then frame 999.
        std::size_t b = std::min(a + 1, frames - 1);
        double mixB = source - static_cast<double>(a);
        for (int channel = 0; channel < 2; ++channel) {
            out[2 * i + channel] = static_cast<std::int16_t>(
                std::lround(clip[2 * a + channel] * (1 - mixB) + clip[2 * b + channel] * mixB));
        }
    }
    return out;
}

}  // namespace front
