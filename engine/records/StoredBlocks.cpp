#include "engine/records/StoredBlocks.h"

#include <array>
#include <cstring>
#include <new>

namespace
{
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// Character to its 6-bit value, or -1 for anything outside the alphabet.
struct DecodingTable
{
    std::array<signed char, 256> value;

    DecodingTable()
    {
        value.fill (-1);

        for (int i = 0; i < 64; ++i)
            value[(unsigned char) alphabet[i]] = (signed char) i;
    }
};

const DecodingTable& decodingTable()
{
    static const DecodingTable table;
    return table;
}

std::uint32_t readLE32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

bool hasTag (const unsigned char* p, const char* tag) noexcept
{
    return p[0] == (unsigned char) tag[0] && p[1] == (unsigned char) tag[1]
        && p[2] == (unsigned char) tag[2] && p[3] == (unsigned char) tag[3];
}
} // namespace

bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& dest, std::size_t maxBytes)
{
    const char* bytes = text.toRawUTF8(); // the stored bytes, however they decode
    return decodeMemoryBlock (bytes, std::strlen (bytes), dest, maxBytes);
}

bool decodeMemoryBlock (const char* text, std::size_t length, juce::MemoryBlock& dest, std::size_t maxBytes)
{
    dest.reset();

    if (text == nullptr || length == 0)
        return true;

    const auto limit = (std::uint64_t) juce::jmin (maxBytes, quimber::largestDecodableBlock);
    const char* p = text;
    const char* const end = text + length;
    std::uint64_t count = 0;
    bool anyDigit = false;

    for (; p < end && *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (std::uint64_t) (*p - '0');

        // Never past the limit, so neither the count nor the arithmetic can overflow.
        if (count > limit / 10 || digit > limit - count * 10)
            return false;

        count = count * 10 + digit;
        anyDigit = true;
    }

    if (! anyDigit || p == end || *p != '.')
        return false;

    ++p;
    const auto& table = decodingTable().value;
    const auto expected = quimber::base64CharsForBytes (count);

    // Bytes, not characters: non-ASCII text has bytes >= 0x80, none of which is in the
    // alphabet, so it is refused either way.
    if ((std::uint64_t) (end - p) != expected)
        return false;

    // The count is within the caller's limit, so the block may be taken now.
    try
    {
        dest.setSize ((std::size_t) count, false);
    }
    catch (const std::bad_alloc&)
    {
        dest.reset();
        return false;
    }

    // Bits are unpacked in the order the framework's decoder uses, a group of four
    // characters (three bytes) at a time; any character outside the alphabet refuses all.
    auto* out = static_cast<unsigned char*> (dest.getData());
    const auto* in = reinterpret_cast<const unsigned char*> (p);
    const auto fullGroups = (std::size_t) count / 3;

    for (std::size_t g = 0; g < fullGroups; ++g, in += 4, out += 3)
    {
        const int a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];

        if ((a | b | c | d) < 0)
        {
            dest.reset();
            return false;
        }

        const auto group = (std::uint32_t) a | ((std::uint32_t) b << 6) | ((std::uint32_t) c << 12) | ((std::uint32_t) d << 18);
        out[0] = (unsigned char) (group & 0xff);
        out[1] = (unsigned char) ((group >> 8) & 0xff);
        out[2] = (unsigned char) ((group >> 16) & 0xff);
    }

    // One or two bytes left, in two or three characters; bits past the data are dropped.
    const auto remainingBytes = (std::size_t) count - fullGroups * 3;

    if (remainingBytes > 0)
    {
        std::uint32_t group = 0;
        const auto remainingChars = (std::size_t) (expected - fullGroups * 4);

        for (std::size_t i = 0; i < remainingChars; ++i)
        {
            if (table[in[i]] < 0)
            {
                dest.reset();
                return false;
            }

            group |= (std::uint32_t) table[in[i]] << (6 * i);
        }

        for (std::size_t i = 0; i < remainingBytes; ++i)
            out[i] = (unsigned char) ((group >> (8 * i)) & 0xff);
    }

    return true;
}

namespace quimber
{
juce::String encodeMemoryBlock (const void* data, std::size_t numBytes)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto numChars = (std::size_t) base64CharsForBytes (numBytes);

    // The count, a '.', then the characters, written straight into the string's buffer
    // as the framework's own encoder does.
    auto text = juce::String ((juce::uint64) numBytes) + ".";
    const auto headerBytes = text.getNumBytesAsUTF8();
    text.preallocateBytes (headerBytes + numChars + 1);
    auto* out = text.getCharPointer().getAddress() + headerBytes;

    // Character k carries bits 6k..6k+5, least significant first: three bytes make four
    // characters of a little-endian 24-bit group.
    std::size_t i = 0;

    for (; i + 3 <= numBytes; i += 3)
    {
        const auto group = (std::uint32_t) bytes[i] | ((std::uint32_t) bytes[i + 1] << 8) | ((std::uint32_t) bytes[i + 2] << 16);
        *out++ = alphabet[group & 63];
        *out++ = alphabet[(group >> 6) & 63];
        *out++ = alphabet[(group >> 12) & 63];
        *out++ = alphabet[(group >> 18) & 63];
    }

    if (i < numBytes)
    {
        std::uint32_t group = bytes[i];

        if (i + 1 < numBytes)
            group |= (std::uint32_t) bytes[i + 1] << 8;

        const auto remainingBits = (numBytes - i) * 8;

        for (std::size_t bit = 0; bit < remainingBits; bit += 6)
            *out++ = alphabet[(group >> bit) & 63];
    }

    *out = 0;
    return text;
}

juce::String encodeMemoryBlock (const juce::MemoryBlock& block)
{
    return encodeMemoryBlock (block.getData(), block.getSize());
}

bool isWellFormedWav (const void* data, std::size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || numBytes < 12 || ! hasTag (bytes, "RIFF") || ! hasTag (bytes + 8, "WAVE"))
        return false;

    if ((std::uint64_t) readLE32 (bytes + 4) + 8 > (std::uint64_t) numBytes)
        return false;

    bool hasFormat = false, hasData = false;
    std::uint64_t pos = 12;

    while (pos < numBytes)
    {
        if (numBytes - pos < 8)
            return false;

        const auto* chunk = bytes + pos;
        const auto length = (std::uint64_t) readLE32 (chunk + 4);
        const auto bodyEnd = pos + 8 + length;

        if (bodyEnd > numBytes)
            return false;

        if (hasTag (chunk, "fmt "))
        {
            if (hasFormat || length < 16)
                return false;

            // The framework reads at most 5,760 bytes of frames at a time and loops forever
            // when one frame is larger; above 64 bits it divides by the stored rate.
            const auto channels = (unsigned) chunk[10] | ((unsigned) chunk[11] << 8);
            const auto bits = (unsigned) chunk[22] | ((unsigned) chunk[23] << 8);

            if (channels < 1 || channels > (unsigned) maxWavChannels || bits < 1 || bits > 64)
                return false;

            hasFormat = true;
        }
        else if (hasTag (chunk, "data"))
        {
            if (hasData)
                return false;

            hasData = true;
        }

        // A missing pad byte is tolerated only at the very end.
        pos = juce::jmin (bodyEnd + (length & 1), (std::uint64_t) numBytes);
    }

    return hasFormat && hasData;
}
} // namespace quimber
