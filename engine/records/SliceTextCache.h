#pragma once

#include "engine/records/Slice.h"
#include "engine/records/XmlTextWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace quimber
{
// The text of "Slice" elements already written, by what they hold and their indentation. Every
// take keeps the slice lists it was made from and the window writes them all on every capture:
// copying the text of a slice seen before saves formatting its fifteen numbers again.
class SliceTextCache
{
public:
    // Writes element (a "Slices" element without children) with the stored slices of the list
    // as its children: the same text as writing slicesToValueTree's element.
    void writeSlicesElement (XmlTextWriter& writer, const juce::ValueTree& element,
                             const std::vector<Slice>& slices, int indentation);

    // Forgets the slices not written since the previous call.
    void dropUnused();

    std::size_t size() const noexcept { return texts.size(); }

private:
    // Everything the element's text depends on, without padding, so bytes compare and hash.
    struct Key
    {
        std::int64_t start, end;
        std::array<std::uint32_t, 10> features; // bit patterns: -0 and 0 are written differently
        std::uint32_t flagsAndIndentation;
        std::uint32_t unused = 0;

        bool operator== (const Key& other) const noexcept;
    };

    struct KeyHash
    {
        std::size_t operator() (const Key& key) const noexcept;
    };

    struct Entry
    {
        std::string text;
        std::uint32_t lastUse = 0;
    };

    static Key keyFor (const Slice& slice, int indentation) noexcept;

    std::unordered_map<Key, Entry, KeyHash> texts;
    std::uint32_t use = 1;
};
} // namespace quimber
