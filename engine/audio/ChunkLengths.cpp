#include "engine/audio/ChunkLengths.h"

#include <cstdint>
#include <cstring>

namespace quimber
{
namespace
{
bool hasTag (const unsigned char* bytes, const char* tag) noexcept
{
    return std::memcmp (bytes, tag, 4) == 0;
}

std::uint32_t lengthOf (const unsigned char* header, bool littleEndian) noexcept
{
    const auto* b = header + 4;
    return littleEndian ? (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24)
                        : (std::uint32_t) b[3] | ((std::uint32_t) b[2] << 8) | ((std::uint32_t) b[1] << 16) | ((std::uint32_t) b[0] << 24);
}
} // namespace

bool chunksLieInsideStream (juce::InputStream& in, juce::String* offending)
{
    const auto total = in.getTotalLength();
    unsigned char head[12] {};
    if (total < 12 || ! in.setPosition (0) || in.read (head, 12) != 12)
        return true;

    const bool riff = (hasTag (head, "RIFF") || hasTag (head, "RF64")) && hasTag (head + 8, "WAVE");
    const bool form = hasTag (head, "FORM") && (hasTag (head + 8, "AIFF") || hasTag (head + 8, "AIFC"));
    if (! riff && ! form)
        return true;

    bool inside = true;
    for (juce::int64 pos = 12; pos + 8 <= total;)
    {
        unsigned char chunk[8] {};
        if (! in.setPosition (pos) || in.read (chunk, 8) != 8)
            break;

        const auto length = (juce::int64) lengthOf (chunk, riff);
        const auto end = pos + 8 + length;
        if (end > total)
        {
            // A file cut inside a chunk after its audio still loads: what the reader takes for that
            // chunk is no more than the file holds.
            inside = length <= total || hasTag (chunk, riff ? "data" : "SSND");
            if (! inside && offending != nullptr)
                *offending = juce::String (reinterpret_cast<const char*> (chunk), 4);
            break;
        }
        pos = end + (end & 1); // chunks start on even offsets
    }

    in.setPosition (0);
    return inside;
}
} // namespace quimber
