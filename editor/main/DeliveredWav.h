#pragma once

#include "engine/records/Arrangement.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The window's reader of WAV bytes that are to become a take: rendered here, recalled from the
// history or restored from a saved state. Nothing in the header is trusted.
namespace creation
{
// A take never has more frames than this (a minute at 384 kHz).
constexpr std::int64_t maxDeliveredFrames = quimber::Arrangement::maxFrames;

struct DecodedWav
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// Decodes wav into out. The bytes must be a well-formed WAV with 1 to 8 channels of 8, 16, 24 or
// 32 bits, 1 to maxDeliveredFrames frames whose samples fit in the bytes present, a rate of 8,000
// to 384,000 Hz and finite samples; the header is checked before the buffer is made, so a damaged
// or crafted one allocates nothing by its own word. With outputChannels above 0 the audio is read
// into that many channels (a mono file into both of two). False, out untouched, on any refusal.
bool decodeDeliveredWav (const juce::MemoryBlock& wav, DecodedWav& out, int outputChannels = 0);
} // namespace creation
