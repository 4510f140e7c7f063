#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace quimber
{
// Asks the system to back the 2 MiB-aligned interior of a large buffer that is about to be filled
// with huge pages, so that filling it costs one page fault per 2 MiB instead of one per 4 KiB
// (hundreds of thousands for a 20-minute source; each one expensive in a virtual machine).
// Linux only, and only for buffers of 4 MiB or more; elsewhere it does nothing. Call it before
// the buffer's memory is first written.
void adviseHugePages (void* data, std::size_t bytes) noexcept;
void adviseHugePages (juce::AudioBuffer<float>& freshBuffer) noexcept;
} // namespace quimber
