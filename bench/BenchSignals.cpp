/*
 * Builds the test signal by writing a noise floor to both channels, then adding decaying hits on a
 * grid of sixteenths until the buffer ends. One random state feeds the floor and then the noisy
 * hits, so changing the length or order of a noisy voice alters the noise that follows.
 */
#include "BenchSignals.h"

#include <algorithm>
#include <cmath>

juce::AudioBuffer<float> benchDrumSource (double benchRate, int benchFrames, double bpm, std::uint32_t noiseSeed)
{
    juce::AudioBuffer<float> b (2, benchFrames);
    std::uint32_t state = noiseSeed;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (std::int32_t) state * (1.0f / 2147483648.0f);
    };

    float* left = b.getWritePointer (0);
    float* right = b.getWritePointer (1);
    for (int i = 0; i < benchFrames; ++i)
        left[i] = right[i] = 0.002f * noise();

    const double stepFrames = benchRate * 60.0 / bpm / 4.0;
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int step = 0;; ++step)
    {
        // Rounding from the step number keeps errors from adding up: at 48 kHz and 97 BPM a step
        // is about 7422.68 frames, so step 2 lands on 14845.
        const int at = (int) std::llround (step * stepFrames);
        if (at >= benchFrames)
            break;

        auto add = [&] (int length, float pan, auto&& voice)
        {
            const int n = std::min (length, benchFrames - at);
            for (int j = 0; j < n; ++j)
            {
                const float x = voice (j);
                // A pan of -0.2 scales the left by 1.2 and the right by 0.8.
                left[at + j] += x * (1.0f - pan);
                right[at + j] += x * (1.0f + pan);
            }
        };

        if (step % 4 == 0)
            add (18000, 0.0f, [&] (int j) { return (float) (0.6 * std::exp (-j / benchRate * 9.0) * std::sin (twoPi * 55.0 * j / benchRate)); });
        if (step % 8 == 4)
            add (12000, 0.1f, [&] (int j) { return (float) (0.35 * std::exp (-j / benchRate * 22.0)) * noise(); });
        add (2400, -0.2f, [&] (int j) { return (float) (0.15 * std::exp (-j / benchRate * 60.0)) * noise(); });
    }

    return b;
}
