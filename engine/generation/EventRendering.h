#pragma once

#include "engine/records/Arrangement.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quimber
{
// Cuts an event's own audio from its source: source[in + i] x gain x velocity x envelope for the
// first min(out - in, length) frames (linear fades of min(max(n / 4, 1), fade) frames at both
// ends, bent by the fade-shape preset), zero after them, non-finite samples zero; two channels
// of `length` frames, left block then right block. False, with the event untouched, when in < 0,
// out exceeds the source, in >= out or length < 1.
bool renderEventSamples (const juce::AudioBuffer<float>& source, Event& event);

// The fade envelope at frame i of an event's audible frames, with the fade-shape preset applied.
float fadeEnvelope (std::int64_t i, std::int64_t audible, std::int64_t fadeFrames, int fadeMode, float fadeAmount) noexcept;
} // namespace quimber
