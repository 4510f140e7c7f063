/*
 * Finds the sample data inside a WAV held in memory and patches selected stretches of one render
 * into another. findWavDataOffset walks a file's chunks and gives an offset or 0;
 * spliceSelectedEvents takes one such offset per file and copies the selected events' frames into
 * a copy of the old file. Both files must hold the same arrangement's frames, because one frame
 * index addresses both.
 */
#include "editor/main/WavSplice.h"

#include <cstring>

namespace creation
{
namespace
{
bool hasTag (const unsigned char* p, const char* tag) noexcept
{
    return std::memcmp (p, tag, 4) == 0;
}

// Built byte by byte, so neither the machine's byte order nor alignment matters: 24 08 00 00 gives
// 0x0824 = 2084.
std::uint32_t readLE32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

unsigned readLE16 (const unsigned char* p) noexcept
{
    return (unsigned) p[0] | ((unsigned) p[1] << 8);
}
} // namespace

std::int64_t findWavDataOffset (const quimber::RenderedTake& take, const juce::MemoryBlock& wav)
{
    const auto* bytes = static_cast<const unsigned char*> (wav.getData());
    const auto size = (std::uint64_t) wav.getSize();
    const auto frames = (std::int64_t) take.arrangement.frames;

    if (bytes == nullptr || size < 20 || frames < 1 || ! hasTag (bytes, "RIFF") || ! hasTag (bytes + 8, "WAVE"))
        return 0;

    bool usable = false;
    std::uint64_t pos = 12;

    // Every step checks what is left before reading: a chunk header needs 8 bytes, its body its size.
    while (size - pos >= 8)
    {
        const auto* chunk = bytes + pos;
        const auto length = (std::uint64_t) readLE32 (chunk + 4);
        if (length > size - pos - 8)
            return 0;

        if (hasTag (chunk, "fmt "))
        {
            usable = length >= 16 && readLE16 (chunk + 8) == 1 && readLE16 (chunk + 10) == 2
                     && readLE16 (chunk + 22) == 24;
        }
        else if (hasTag (chunk, "data"))
        {
            // The first data chunk decides, and a usable format chunk must have come before it.
            // 1000 frames need exactly 6000 bytes.
            const bool fits = usable && length == (std::uint64_t) (splicedFrameBytes * frames);
            return fits ? (std::int64_t) (pos + 8) : 0;
        }

        // A body of odd length is followed by a pad byte that the length leaves out: length 5
        // moves on by 8 + 5 + 1 = 14.
        pos += 8 + length + (length & 1);
        // With the pad byte cut off, pos can pass the end, where the unsigned size - pos would
        // wrap to a huge value.
        if (pos > size)
            return 0;
    }

    return 0;
}

juce::MemoryBlock spliceSelectedEvents (const quimber::Arrangement& edited, const std::set<std::int64_t>& selectedIds,
                                        const juce::MemoryBlock& newWav, std::int64_t newOffset,
                                        const juce::MemoryBlock& oldWav, std::int64_t oldOffset)
{
    if (! edited.isValid() || newOffset <= 0 || oldOffset <= 0)
        return {};

    const auto newSize = (std::int64_t) newWav.getSize();
    const auto oldSize = (std::int64_t) oldWav.getSize();
    const auto frames = (std::int64_t) edited.frames;
    if (newOffset + splicedFrameBytes * frames > newSize || oldOffset + splicedFrameBytes * frames > oldSize)
        return {};

    juce::MemoryBlock result (oldWav);
    const auto* from = static_cast<const char*> (newWav.getData());
    auto* to = static_cast<char*> (result.getData());

    for (const auto& e : edited.events)
    {
        if (selectedIds.count (e.id) == 0)
            continue;

        // A negative editStart means no edit window. Start 100 and length 50 copy 300 bytes,
        // beginning 600 bytes into the sample data.
        const bool windowed = e.editStart >= 0;
        const auto start = (std::int64_t) (windowed ? e.editStart : e.start);
        const auto length = (std::int64_t) (windowed ? e.editLength : e.length);
        // Gives up the whole copy, even if earlier events were already written, so the caller gets
        // no partial splice.
        if (start < 0 || length < 0 || start + length > frames)
            return {};

        std::memcpy (to + oldOffset + splicedFrameBytes * start, from + newOffset + splicedFrameBytes * start,
                     (size_t) (splicedFrameBytes * length));
    }

    return result;
}
} // namespace creation
