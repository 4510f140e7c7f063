#pragma once

#include "engine/records/Arrangement.h"
#include "engine/records/Slice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quimber
{
// One finished take. Shared as std::shared_ptr<const RenderedTake>; once complete only
// liveCurves is replaced (by the main window).
struct RenderedTake
{
    static constexpr int overviewSize = 96;
    static constexpr std::size_t maxWavTextLength = 134217728;
    static constexpr std::size_t maxWavBytes = 100663296; // 96 MiB
    static constexpr int maxTakeIdLength = 64;

    Arrangement arrangement;
    juce::MemoryBlock wav;                        // a complete WAV file
    std::array<float, overviewSize> overview {};  // peaks 0..1 (computeTakeOverview)
    juce::ValueTree controls { juce::Identifier ("Controls") };
    juce::ValueTree liveCurves;                   // invalid when the take has none
    juce::String takeId;
    std::array<std::vector<Slice>, 2> slices;     // Source A, Source B
    // False for a source whose list is not known: it is not written, and was absent from the tree
    // read, so that a reader keeps the slices it has for that source instead of taking none.
    std::array<bool, 2> slicesKnown { true, true };
    std::string pattern;                          // 16 of '0' rest, '1' A, '2' B
    juce::String styleName;
    std::uint32_t seed = 0;
    std::uint64_t sourceGeneration = 0;           // never stored
    double rate = 44100.0;
    double rateA = 44100.0;
    double rateB = 44100.0;

    // With deferred, the "Slices" children are left without their slices and listed there instead,
    // for a writer that produces their text itself (the take must outlive that writing).
    static juce::ValueTree toValueTree (const RenderedTake& take, DeferredSliceLists* deferred = nullptr);

    // Null when the tree is rejected. allowEmptyWav accepts a take without audio.
    static std::shared_ptr<RenderedTake> fromValueTree (const juce::ValueTree& tree, bool allowEmptyWav);
};
} // namespace quimber
