#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/audio/AudioLimits.h"

// Windowed-sinc conversion of a whole buffer from sourceRate to targetRate (8,000..384,000 Hz).
// Source and destination may be the same buffer. On failure the destination is left unchanged.
// Not for the audio thread: it allocates and keeps a kernel table per calling thread.
// threads: 0 spreads a long conversion over the cores (quimber::resamplerThreadCount), 1 keeps it on
// the calling thread; the result is the same whatever the count.
bool resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
                     juce::AudioBuffer<float>& destination, int threads = 0);

namespace quimber
{
// Output length of a conversion, or -1 when the rates or the length cannot be converted.
int64_t resampledLength (int64_t sourceLength, double sourceRate, double targetRate);

// Number of filter taps resampleBuffer uses for a rate pair (for tests and budgets).
int resamplerTapCount (double sourceRate, double targetRate);

// Threads resampleBuffer uses by default for a result of this many frames.
int resamplerThreadCount (int64_t outputFrames);

// One output sample: the sum of in[first + k] x row[k] over the taps k whose input index lies
// inside 0..inLength-1, in eight fixed lanes (so it vectorises) combined in a fixed order.
// constexpr so that a test can prove in a constant expression that no pointer leaves the input.
constexpr float sumTapsInsideInput (const float* in, int64_t inLength, int64_t first, const float* row, int taps) noexcept
{
    int kStart = 0, kEnd = taps;
    if (first < 0)
        kStart = (int) (-first < (int64_t) taps ? -first : (int64_t) taps);
    if (first + taps > inLength)
        kEnd = (int) (inLength - first > 0 ? inLength - first : 0);

    if (kStart >= kEnd)
        return 0.0f;

    // Index arithmetic from the first tap inside the input: no pointer ever leaves it.
    const float* src = in + (first + kStart);
    const float* coefficient = row + kStart;
    const int count = kEnd - kStart;
    float lanes[8] = {};
    int k = 0;
    for (; k + 8 <= count; k += 8)
        for (int l = 0; l < 8; ++l)
            lanes[l] += src[k + l] * coefficient[k + l];
    float tail = 0.0f;
    for (; k < count; ++k)
        tail += src[k] * coefficient[k];

    return (((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]))) + tail;
}
}
