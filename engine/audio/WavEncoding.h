#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>

namespace quimber
{
// The buffer as complete PCM WAV file bytes (bits 8, 16, 24 or 32), no metadata; empty when the
// framework's writer refuses it or a write fails.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double rate, int bits = 24);

// Frames of interleaved little-endian 16- or 24-bit PCM into channel arrays dest[0..channels),
// as the exact values the framework's WAV reader gives (the integer in the top bits of an int32,
// times 2^-31). False, with nothing written, for any other bit depth.
bool decodePcm (const void* interleaved, int bitsPerSample, int channels, int frames, float* const* dest) noexcept;

// Where the frames of a plain 16- or 24-bit PCM WAV lie, found by walking its chunks as the
// framework's reader does: "fmt " (PCM, or extensible with the PCM subformat and all bits valid)
// before "data". bits 0 for anything else (float data, RF64, other formats), and for a data chunk
// that claims more than size bytes. readAt (position, destination, count) returns the bytes read.
struct PcmLayout
{
    std::int64_t dataStart = 0;
    std::int64_t frames = 0; // the data chunk's length in whole frames
    int bits = 0;
    int channels = 0;

    int frameBytes() const noexcept { return channels * bits / 8; }
};

PcmLayout findPcmLayout (std::int64_t size, const std::function<int (std::int64_t, void*, int)>& readAt);

// The same written to a file (replaced); false on any failure.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24);
} // namespace quimber
