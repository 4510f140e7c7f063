#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Windowed-sinc conversion of a whole buffer from sourceRate to targetRate (8,000..384,000 Hz).
// Source and destination may be the same buffer. On failure the destination is left unchanged.
// Not for the audio thread: it allocates and keeps a kernel table per calling thread.
bool resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
                     juce::AudioBuffer<float>& destination);

namespace quimber
{
// Largest buffer a conversion or install may allocate for one result, in bytes (channels x frames x 4).
// Above it the operation refuses instead of risking an allocation failure.
constexpr int64_t maxAudioBufferBytes = int64_t (1) << 31;

// Output length of a conversion, or -1 when the rates or the length cannot be converted.
int64_t resampledLength (int64_t sourceLength, double sourceRate, double targetRate);

// Number of filter taps resampleBuffer uses for a rate pair (for tests and budgets).
int resamplerTapCount (double sourceRate, double targetRate);
}
