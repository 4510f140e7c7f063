#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

namespace quimber
{
// The most slices one source may hold. The take reader skips a larger "Slices"
// element, so the writer, the detector and manual slice adds keep to it too.
constexpr int maxSlicesPerSource = 65536;
} // namespace quimber

// One analysed slice of a source; copied by value.
struct Slice
{
    std::int64_t start = 0;
    std::int64_t end = 0;      // exclusive
    std::int64_t length = 0;   // end - start
    std::int32_t index = 0;    // the source number once the engine has taken the slice
    float energy = 0.0f;       // RMS
    float strength = 0.0f;     // crest x RMS
    float density = 0.0f;      // zero crossings per second
    float brightness = 0.0f;   // spectral centroid / 20 kHz
    float crest = 0.0f;        // peak / RMS
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float volume = 1.0f;       // 0..20
    float pitch = 1.0f;        // 0.1..4
    bool reverse = false;
    std::int32_t source = 0;   // 0 = Source A, 1 = Source B
    bool rangeBoundary = false;
    bool manual = false;

    // The one way to build a slice: over start..end (exclusive), every other field at its default.
    static Slice spanning (std::int64_t start, std::int64_t end) noexcept;

    // The one way to move a slice: start and end together, length following.
    void setSpan (std::int64_t newStart, std::int64_t newEnd) noexcept;
};

namespace quimber
{
// The "Slices" element of one source: at most maxSlicesPerSource "Slice" children.
juce::ValueTree slicesToValueTree (const std::vector<Slice>& slices, int source);

// The parts of that element, for writers that produce its text without building it whole:
// the element without children, how many of the slices it holds, and one "Slice" child.
juce::ValueTree slicesElement (int source);
std::size_t storedSliceCount (const std::vector<Slice>& slices) noexcept;
juce::ValueTree sliceToValueTree (const Slice& slice);

// A "Slices" element put into a tree without its children, and the list the writer of the
// document's text takes them from (the list must outlive the writing).
struct DeferredSlices
{
    juce::ValueTree element;
    const std::vector<Slice>* slices = nullptr;
};
using DeferredSliceLists = std::vector<DeferredSlices>;

// Reads one "Slice" child; false when the slice must be skipped.
bool sliceFromValueTree (const juce::ValueTree& tree, int source, Slice& out);
} // namespace quimber
