/*
 * Assembles a take by hand: each step gets an event with its own stereo audio, the same samples
 * are summed into a mix, and the finished mix is encoded as the take's WAV. Events and WAV
 * therefore hold the same sound, and the fixed noise state repeats it on every call.
 */
#include "BenchTakes.h"

#include "engine/audio/WavEncoding.h"

#include <algorithm>
#include <cmath>

namespace
{
float noise (std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return (float) (std::int32_t) state * (1.0f / 2147483648.0f);
}
} // namespace

quimber::RenderedTake benchFourBarTake()
{
    constexpr double rate = 48000.0;
    constexpr double bpm = 120.0;
    constexpr int steps = 4 * 16;
    const auto stepFrames = (int) std::lround (rate * 60.0 / bpm / 4.0); // 6,000

    quimber::RenderedTake take;
    auto& a = take.arrangement;
    a.frames = stepFrames * steps;
    a.rate = rate;
    a.bpm = bpm;
    a.seed = 0x5eedu;
    a.profileId = "techno.bench";

    std::uint32_t state = 99;
    juce::AudioBuffer<float> mix (2, a.frames);
    mix.clear();

    for (int step = 0; step < steps; ++step)
    {
        quimber::Event e;
        e.id = 1000 + step;
        e.start = step * stepFrames;
        // Lengths cycle through 6,000, 8,000, 10,000 and 12,000 frames, so hits overlap the next
        // steps; the last event starts at 378,000 and is cut from 12,000 to the 6,000 frames left.
        e.length = std::min (stepFrames + (step % 4) * stepFrames / 3, a.frames - e.start);
        e.source = step % 2;
        e.in = step * 1000;
        e.out = e.in + e.length;
        e.fade = 64;
        e.gain = 1.0f;
        e.velocity = 0.5f + 0.1f * (float) (step % 4);
        e.baseVelocity = e.velocity;
        e.baseStart = e.start;
        e.baseLength = e.length;
        e.editStart = e.start;
        e.editLength = e.length;
        e.gridStep = step;
        e.audio.resize ((size_t) e.length * 2);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < e.length; ++k)
            {
                // The decay is relative to the event's length, so long and short hits both fade to
                // about e^-6 of their starting level.
                const auto s = 0.3f * noise (state) * std::exp (-6.0f * (float) k / (float) e.length);
                // The channels lie one after the other: the left fills the first e.length samples,
                // the right the rest.
                e.audio[(size_t) (ch * e.length + k)] = s;
                mix.addSample (ch, e.start + k, s);
            }

        a.events.push_back (std::move (e));
    }

    take.wav = quimber::encodeWav (mix, rate, 24);
    take.rate = rate;
    take.seed = a.seed;
    take.pattern = "1212121212121212";
    return take;
}
