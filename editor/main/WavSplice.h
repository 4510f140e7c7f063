#pragma once

#include "engine/records/Arrangement.h"
#include "engine/records/RenderedTake.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <set>

// NEW TAKE SELECTED keeps every byte of a take's WAV outside the events it regenerated: the new
// audio of those events is copied into the old file's sample data, frame for frame.
namespace creation
{
// Bytes of one 24-bit stereo frame: the only layout the splice works on.
constexpr std::int64_t splicedFrameBytes = 6;

// The byte offset of the sample data in wav when it is 24-bit stereo PCM whose "data" chunk holds
// exactly the take arrangement's frames; 0 otherwise. Reads nothing outside the bytes.
std::int64_t findWavDataOffset (const quimber::RenderedTake& take, const juce::MemoryBlock& wav);

// A copy of oldWav in which the frames of every event of edited whose id is in selectedIds (its
// edit window when it has one, else its own span) come from newWav. The offsets are those
// findWavDataOffset gave for the same arrangement. Empty when the arrangement is not valid, an
// offset is 0 or any span would fall outside either file.
juce::MemoryBlock spliceSelectedEvents (const quimber::Arrangement& edited, const std::set<std::int64_t>& selectedIds,
                                        const juce::MemoryBlock& newWav, std::int64_t newOffset,
                                        const juce::MemoryBlock& oldWav, std::int64_t oldOffset);
} // namespace creation
