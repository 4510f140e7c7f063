#pragma once

#include "engine/Arrangement.h"
#include "engine/RenderedTake.h"
#include "engine/Slice.h"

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

void expectSameEvent (const Event& a, const Event& b);
void expectSameArrangement (const Arrangement& a, const Arrangement& b);
void expectSameSlice (const Slice& a, const Slice& b);
} // namespace quimber::test
