#pragma once

#include <juce_core/juce_core.h>

#include <array>

// 96 peak values (0..1, the loudest bin 1) over the first 16 seconds of a WAV file;
// all zero when the bytes are not a readable WAV.
std::array<float, 96> computeTakeOverview (const juce::MemoryBlock& wavBytes);
