#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quimber
{
// The buffer as complete PCM WAV file bytes (bits 8, 16, 24 or 32), no metadata; empty when the
// framework's writer refuses it or a write fails.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double rate, int bits = 24);

// Frames of interleaved little-endian 16- or 24-bit PCM into channel arrays dest[0..channels),
// as the exact values the framework's WAV reader gives (the integer in the top bits of an int32,
// times 2^-31). False, with nothing written, for any other bit depth.
bool decodePcm (const void* interleaved, int bitsPerSample, int channels, int frames, float* const* dest) noexcept;

// The same written to a file (replaced); false on any failure.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24);
} // namespace quimber
