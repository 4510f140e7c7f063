#pragma once

#include "engine/records/Arrangement.h"
#include "engine/records/RenderedTake.h"
#include "engine/records/Slice.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quimber::test
{
// A valid arrangement of numEvents events, each eventLength frames long, laid end to end.
Arrangement makeValidArrangement (int numEvents = 3, int eventLength = 64);

// A slice with every field away from its default.
Slice makeSlice (std::int64_t start, std::int64_t end, int source);

// Through XML text and back, as stored trees travel: every property comes back as text.
juce::ValueTree recordsViaXml (const juce::ValueTree& tree);
juce::ValueTree recordsParseXml (const juce::String& xml);

// Offset of the header of the first chunk with this tag in WAV bytes; failure when absent.
std::size_t findWavChunk (const juce::MemoryBlock& wav, const char* tag);

// A copy of WAV bytes with a 16-bit field of the "fmt " chunk (offset into its body) changed.
juce::MemoryBlock withWavFormatField (const juce::MemoryBlock& wav, std::size_t offset, std::uint16_t value);

void expectSameEvent (const Event& a, const Event& b);
void expectSameArrangement (const Arrangement& a, const Arrangement& b);
void expectSameSlice (const Slice& a, const Slice& b);
} // namespace quimber::test
