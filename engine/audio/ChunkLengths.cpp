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

// The container's kind from its first twelve bytes: RIFF (little-endian lengths), FORM or neither.
enum class Container
{
    none,
    riff,
    form
};

Container containerOf (juce::InputStream& in)
{
    unsigned char head[12] {};
    if (in.getTotalLength() < 12 || ! in.setPosition (0) || in.read (head, 12) != 12)
        return Container::none;
    if ((hasTag (head, "RIFF") || hasTag (head, "RF64")) && hasTag (head + 8, "WAVE"))
        return Container::riff;
    if (hasTag (head, "FORM") && (hasTag (head + 8, "AIFF") || hasTag (head + 8, "AIFC")))
        return Container::form;
    return Container::none;
}
} // namespace

bool chunksLieInsideStream (juce::InputStream& in, juce::String* offending)
{
    const auto total = in.getTotalLength();
    const auto container = containerOf (in);
    if (container == Container::none)
    {
        in.setPosition (0);
        return true;
    }
    const bool riff = container == Container::riff;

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

// What writers that cannot seek back leave in a "data" chunk's length: 0xFFFFFFFF, 0x7FFFFFFF,
// 0x7FFFF000 (sox). A real length that large lies at or past the memory budget for one source.
constexpr std::uint32_t streamedDataLength = 0x7ffff000u;
// And in an "SSND" chunk's: sox states 0x7F000000 bytes cut to whole frames (at most 64 bytes
// each), plus the chunk's offset and block size fields. Audio that large comes to 99 % of the
// memory budget for one source as floats (from 32-bit samples; more from fewer bits): only the
// cut-short notice of such a real length could be lost.
constexpr std::uint32_t streamedSoundLength = 0x7f000000u - 64u + 8u;

AudioData findAudioData (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    const auto container = containerOf (in);
    const bool riff = container == Container::riff;
    AudioData found;

    // RF64 files state -1 here by design: their lengths are in the "ds64" chunk.
    unsigned char head[4] {};
    const bool isRf64 = riff && in.setPosition (0) && in.read (head, 4) == 4 && hasTag (head, "RF64");

    for (juce::int64 pos = 12; container != Container::none && pos + 8 <= total;)
    {
        unsigned char chunk[12] {}; // an SSND chunk's header is followed by its offset field
        if (! in.setPosition (pos) || in.read (chunk, 8) != 8)
            break;

        if (hasTag (chunk, riff ? "data" : "SSND"))
        {
            if (riff)
            {
                found.start = pos + 8;
                found.lengthUnknown = lengthOf (chunk, true) >= streamedDataLength && ! isRf64;
            }
            else if (in.read (chunk + 8, 4) == 4)
            {
                found.start = pos + 16 + (juce::int64) lengthOf (chunk + 4, false);
                found.lengthUnknown = lengthOf (chunk, false) >= streamedSoundLength;
            }
            break;
        }

        unsigned char tag[2] {};
        if (riff && hasTag (chunk, "fmt ") && in.read (tag, 2) == 2)
            found.waveFormatTag = tag[0] | (tag[1] << 8);

        const auto end = pos + 8 + (juce::int64) lengthOf (chunk, riff);
        pos = end + (end & 1);
    }

    in.setPosition (0);
    return found;
}
} // namespace quimber
