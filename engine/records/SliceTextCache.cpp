/*
 * Writes a source's slice list as XML, reusing the text of slices formatted before. Each slice is
 * reduced to a 64-byte key: a miss formats it once into the map, a hit copies the stored bytes.
 * Entries are stamped with the current round, which dropUnused ends, so call that only after a
 * round's lists are written.
 */
#include "engine/records/SliceTextCache.h"

#include <cstring>
#include <string_view>

namespace quimber
{
bool SliceTextCache::Key::operator== (const Key& other) const noexcept
{
    // A NaN feature matches its own bits here, as a float comparison would not, so such a slice
    // still finds its entry.
    return std::memcmp (this, &other, sizeof (Key)) == 0;
}

std::size_t SliceTextCache::KeyHash::operator() (const Key& key) const noexcept
{
    return std::hash<std::string_view>() (std::string_view (reinterpret_cast<const char*> (&key), sizeof (Key)));
}

SliceTextCache::Key SliceTextCache::keyFor (const Slice& s, int indentation) noexcept
{
    static_assert (sizeof (Key) == 64, "Key must have no padding");
    Key key {};
    key.start = s.start;
    // Same fallback as setSliceValues: start 100, length 50 and end 0 give 150, the end that is
    // written.
    key.end = s.end < 1 ? (std::int64_t) ((std::uint64_t) s.start + (std::uint64_t) s.length) : s.end;
    const float features[] = { s.energy, s.strength, s.density, s.brightness, s.crest,
                               s.low, s.mid, s.high, s.volume, s.pitch };
    static_assert (sizeof (features) == sizeof (key.features), "one bit pattern per feature");
    std::memcpy (key.features.data(), features, sizeof (features));
    // Reverse and rangeBoundary at indentation 4 give 1 + 4 + 32 = 37.
    key.flagsAndIndentation = (s.reverse ? 1u : 0u) | (s.manual ? 2u : 0u) | (s.rangeBoundary ? 4u : 0u)
                              | ((std::uint32_t) indentation << 3);
    return key;
}

void SliceTextCache::writeSlicesElement (XmlTextWriter& writer, const juce::ValueTree& element,
                                         const std::vector<Slice>& slices, int indentation)
{
    writer.writeStartOfElement (element, indentation);
    const auto count = storedSliceCount (slices);

    if (count == 0)
    {
        writer.write ("/>", 2);
        return;
    }

    writer.write (">", 1);
    const int childIndentation = indentation + 2;

    for (std::size_t i = 0; i < count; ++i)
    {
        writer.writeNewLine();
        auto& entry = texts[keyFor (slices[i], childIndentation)];

        // The lookup above inserts an entry with empty text for a new key.
        if (entry.text.empty())
        {
            juce::MemoryBlock text;
            {
                XmlTextWriter sliceWriter (text);
                sliceWriter.writeElement (sliceToValueTree (slices[i]), childIndentation);
            }
            entry.text.assign (static_cast<const char*> (text.getData()), text.getSize());
        }

        entry.lastUse = use;
        writer.write (entry.text.data(), entry.text.size());
    }

    writer.writeNewLine();
    writer.writeSpaces (indentation);
    writer.write ("</", 2);
    writer.write (element.getType().toString());
    writer.write (">", 1);
}

void SliceTextCache::dropUnused()
{
    // An entry last written in round 1 survives the call ending that round and goes at the next.
    for (auto it = texts.begin(); it != texts.end();)
        it = it->second.lastUse == use ? std::next (it) : texts.erase (it);

    ++use;
}
} // namespace quimber
