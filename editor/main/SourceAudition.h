#pragma once

#include "engine/generation/SourceSelection.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The loop a source selection is auditioned with: which samples it copies, its level and the
// short fades that keep the loop point from clicking.
namespace sourceaudition
{
// Samples [start, end) of a source of numSamples (at least 1) frames: start = llround (N x rangeStart)
// within 0..N-1, end = llround (N x rangeEnd) within start+1..N, so even a range that rounds to
// nothing plays one sample. A range bound that is not finite counts as the whole source's.
struct Span
{
    std::int64_t start = 0, end = 0;
};
Span selectionSpan (std::int64_t numSamples, double rangeStart, double rangeEnd) noexcept;

// Samples faded in and out at each end: 3 ms at the source's rate, at most half the length.
int fadeLength (double sampleRate, int length) noexcept;

// The selection of every channel times the selection's gain, faded in over the first and out over
// the last fadeLength samples. Empty when the source has no sample or memory runs out.
juce::AudioBuffer<float> makeBuffer (const juce::AudioBuffer<float>& source, const SourceSelection& selection,
                                     double sampleRate);
} // namespace sourceaudition
