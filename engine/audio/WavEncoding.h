#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quimber
{
// The buffer as complete PCM WAV file bytes (bits 8, 16, 24 or 32), no metadata; empty when the
// framework's writer refuses it or a write fails.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double rate, int bits = 24);

// The same written to a file (replaced); false on any failure.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24);
} // namespace quimber
