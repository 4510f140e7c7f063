#include "engine/records/StoredBlocks.h"

#include "engine/audio/CpuFeatures.h"
#include "engine/records/StoredBlocksAvx2.h"

#include <array>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
#endif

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

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #define OSTREL_BLOCKS_SSE2 1

// Four groups of three bytes (read as little-endian 24-bit values, 16 bytes readable at p) as
// the 16 characters of the alphabet that carry their bits, least significant first.
inline __m128i encodeTwelveBytes (const unsigned char* p) noexcept
{
    std::uint32_t g[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy (&g[k], p + 3 * k, 4);
    const __m128i v = _mm_and_si128 (_mm_set_epi32 ((int) g[3], (int) g[2], (int) g[1], (int) g[0]), _mm_set1_epi32 (0xffffff));
    // Character k of a group into byte k of its 32-bit lane.
    const __m128i index = _mm_or_si128 (_mm_or_si128 (_mm_and_si128 (v, _mm_set1_epi32 (0x3f)),
                                                      _mm_and_si128 (_mm_slli_epi32 (v, 2), _mm_set1_epi32 (0x3f00))),
                                        _mm_or_si128 (_mm_and_si128 (_mm_slli_epi32 (v, 4), _mm_set1_epi32 (0x3f0000)),
                                                      _mm_and_si128 (_mm_slli_epi32 (v, 6), _mm_set1_epi32 (0x3f000000))));
    // Value to character: 0 is '.', 1..26 'A'.., 27..52 'a'.., 53..62 '0'.., 63 '+'.
    const __m128i offset = _mm_add_epi8 (
        _mm_add_epi8 (_mm_set1_epi8 (46), _mm_and_si128 (_mm_cmpgt_epi8 (index, _mm_setzero_si128()), _mm_set1_epi8 (18))),
        _mm_add_epi8 (_mm_add_epi8 (_mm_and_si128 (_mm_cmpgt_epi8 (index, _mm_set1_epi8 (26)), _mm_set1_epi8 (6)),
                                    _mm_and_si128 (_mm_cmpgt_epi8 (index, _mm_set1_epi8 (52)), _mm_set1_epi8 (-75))),
                      _mm_and_si128 (_mm_cmpeq_epi8 (index, _mm_set1_epi8 (63)), _mm_set1_epi8 (-15))));
    return _mm_add_epi8 (index, offset);
}

inline __m128i between (__m128i c, char low, char high) noexcept
{
    return _mm_and_si128 (_mm_cmpgt_epi8 (c, _mm_set1_epi8 ((char) (low - 1))), _mm_cmplt_epi8 (c, _mm_set1_epi8 ((char) (high + 1))));
}

// Sixteen characters into twelve bytes at out (16 bytes written); false when any character is
// outside the alphabet.
inline bool decodeSixteenCharacters (const unsigned char* in, unsigned char* out) noexcept
{
    const __m128i c = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in));
    const __m128i upper = between (c, 'A', 'Z'), lower = between (c, 'a', 'z'), digit = between (c, '0', '9');
    const __m128i dot = _mm_cmpeq_epi8 (c, _mm_set1_epi8 ('.')), plus = _mm_cmpeq_epi8 (c, _mm_set1_epi8 ('+'));
    const __m128i valid = _mm_or_si128 (_mm_or_si128 (upper, lower), _mm_or_si128 (digit, _mm_or_si128 (dot, plus)));
    if (_mm_movemask_epi8 (valid) != 0xffff)
        return false;

    const __m128i offset = _mm_add_epi8 (
        _mm_add_epi8 (_mm_and_si128 (upper, _mm_set1_epi8 (-64)), _mm_and_si128 (lower, _mm_set1_epi8 (-70))),
        _mm_add_epi8 (_mm_and_si128 (digit, _mm_set1_epi8 (5)),
                      _mm_add_epi8 (_mm_and_si128 (dot, _mm_set1_epi8 (-46)), _mm_and_si128 (plus, _mm_set1_epi8 (20)))));
    const __m128i v = _mm_add_epi8 (c, offset);

    // Four 6-bit values per 32-bit lane into one 24-bit group, least significant first.
    const __m128i group = _mm_or_si128 (_mm_or_si128 (_mm_and_si128 (v, _mm_set1_epi32 (0x3f)),
                                                      _mm_and_si128 (_mm_srli_epi32 (v, 2), _mm_set1_epi32 (0xfc0))),
                                        _mm_or_si128 (_mm_and_si128 (_mm_srli_epi32 (v, 4), _mm_set1_epi32 (0x3f000)),
                                                      _mm_and_si128 (_mm_srli_epi32 (v, 6), _mm_set1_epi32 (0xfc0000))));
    // Three bytes per lane, moved together: (lane 0 | lane 1 << 24) in each half, then the halves.
    const __m128i pairs = _mm_or_si128 (_mm_and_si128 (group, _mm_set_epi32 (0, 0xffffff, 0, 0xffffff)),
                                        _mm_and_si128 (_mm_srli_epi64 (group, 8), _mm_set_epi32 (0xffff, (int) 0xff000000, 0xffff, (int) 0xff000000)));
    const __m128i packed = _mm_or_si128 (_mm_and_si128 (pairs, _mm_set_epi32 (0, 0, 0xffff, -1)),
                                         _mm_srli_si128 (_mm_and_si128 (pairs, _mm_set_epi32 (0xffff, -1, 0, 0)), 2));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), packed);
    return true;
}
#endif

// -1 while no test pins a codec.
std::atomic<int> pinnedCodec { -1 };

quimber::BlockCodec widestCodec() noexcept
{
#if OSTREL_BLOCKS_AVX2
    if (quimber::cpu::hasAvx2())
        return quimber::BlockCodec::avx2;
#endif
#if OSTREL_BLOCKS_SSE2
    return quimber::BlockCodec::sse2;
#else
    return quimber::BlockCodec::portable;
#endif
}

quimber::BlockCodec currentCodec() noexcept
{
    const auto pinned = pinnedCodec.load (std::memory_order_relaxed);
    return pinned >= 0 ? (quimber::BlockCodec) pinned : widestCodec();
}
} // namespace

bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& dest, std::size_t maxBytes)
{
    const char* bytes = text.toRawUTF8(); // the stored bytes, however they decode
    return decodeMemoryBlock (bytes, std::strlen (bytes), dest, maxBytes);
}

namespace
{
// The count before the '.' (at most limit) and where the characters start; false unless the
// text has that shape and exactly the characters the count needs.
bool parseBlockHeader (const char* text, std::size_t length, std::uint64_t limit, std::uint64_t& count, const unsigned char*& characters) noexcept
{
    const char* p = text;
    const char* const end = text + length;
    count = 0;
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

    // Bytes, not characters: non-ASCII text has bytes >= 0x80, none of which is in the
    // alphabet, so it is refused either way.
    if ((std::uint64_t) (end - p) != quimber::base64CharsForBytes (count))
        return false;

    characters = reinterpret_cast<const unsigned char*> (p);
    return true;
}

// The characters of a block of count bytes into out; false when any is outside the alphabet
// (out then holds part of the block).
bool decodeCharacters (const unsigned char* in, std::size_t count, unsigned char* out) noexcept
{
    const auto& table = decodingTable().value;
    const auto expected = (std::size_t) quimber::base64CharsForBytes (count);

    // Bits are unpacked in the order the framework's decoder uses, a group of four
    // characters (three bytes) at a time; any character outside the alphabet refuses all.
    const auto fullGroups = count / 3;
    std::size_t g = 0;

    const auto codec = currentCodec();
    juce::ignoreUnused (codec);

#if OSTREL_BLOCKS_AVX2
    if (codec == quimber::BlockCodec::avx2)
    {
        g = quimber::decodeBlockGroupsAvx2 (in, out, fullGroups);

        if (g > fullGroups)
            return false;

        in += 4 * g;
        out += 3 * g;
    }
#endif

#if OSTREL_BLOCKS_SSE2
    // Four groups at a time while the 16-byte store stays inside the block.
    if (codec != quimber::BlockCodec::portable)
        for (; (g + 4) * 3 + 4 <= count; g += 4, in += 16, out += 12)
            if (! decodeSixteenCharacters (in, out))
                return false;
#endif

    for (; g < fullGroups; ++g, in += 4, out += 3)
    {
        const int a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];

        if ((a | b | c | d) < 0)
            return false;

        const auto group = (std::uint32_t) a | ((std::uint32_t) b << 6) | ((std::uint32_t) c << 12) | ((std::uint32_t) d << 18);
        out[0] = (unsigned char) (group & 0xff);
        out[1] = (unsigned char) ((group >> 8) & 0xff);
        out[2] = (unsigned char) ((group >> 16) & 0xff);
    }

    // One or two bytes left, in two or three characters; bits past the data are dropped.
    const auto remainingBytes = count - fullGroups * 3;

    if (remainingBytes > 0)
    {
        std::uint32_t group = 0;
        const auto remainingChars = expected - fullGroups * 4;

        for (std::size_t i = 0; i < remainingChars; ++i)
        {
            if (table[in[i]] < 0)
                return false;

            group |= (std::uint32_t) table[in[i]] << (6 * i);
        }

        for (std::size_t i = 0; i < remainingBytes; ++i)
            out[i] = (unsigned char) ((group >> (8 * i)) & 0xff);
    }

    return true;
}
} // namespace

bool decodeMemoryBlock (const char* text, std::size_t length, juce::MemoryBlock& dest, std::size_t maxBytes)
{
    dest.reset();

    if (text == nullptr || length == 0)
        return true;

    std::uint64_t count = 0;
    const unsigned char* characters = nullptr;

    if (! parseBlockHeader (text, length, (std::uint64_t) juce::jmin (maxBytes, quimber::largestDecodableBlock), count, characters))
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

    if (! decodeCharacters (characters, (std::size_t) count, static_cast<unsigned char*> (dest.getData())))
    {
        dest.reset();
        return false;
    }

    return true;
}

bool decodeMemoryBlockInto (const char* text, std::size_t length, void* dest, std::size_t numBytes)
{
    if (text == nullptr || length == 0 || numBytes > quimber::largestDecodableBlock)
        return false;

    std::uint64_t count = 0;
    const unsigned char* characters = nullptr;

    return parseBlockHeader (text, length, (std::uint64_t) numBytes, count, characters) && count == (std::uint64_t) numBytes
        && decodeCharacters (characters, numBytes, static_cast<unsigned char*> (dest));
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

    const auto codec = currentCodec();
    juce::ignoreUnused (codec);

#if OSTREL_BLOCKS_AVX2
    if (codec == BlockCodec::avx2)
    {
        i = encodeBlockBytesAvx2 (bytes, numBytes, out);
        out += i / 3 * 4;
    }
#endif

#if OSTREL_BLOCKS_SSE2
    if (codec != BlockCodec::portable)
        for (; i + 16 <= numBytes; i += 12, out += 16)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), encodeTwelveBytes (bytes + i));
#endif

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

bool isBlockCodecAvailable (BlockCodec codec) noexcept
{
    switch (codec)
    {
        case BlockCodec::portable: return true;
        case BlockCodec::sse2:
#if OSTREL_BLOCKS_SSE2
            return true;
#else
            return false;
#endif
        case BlockCodec::avx2:
#if OSTREL_BLOCKS_AVX2
            return cpu::hasAvx2();
#else
            return false;
#endif
    }

    return false;
}

ScopedBlockCodec::ScopedBlockCodec (BlockCodec codec) noexcept
    : previous (pinnedCodec.load())
{
    if (isBlockCodecAvailable (codec))
        pinnedCodec.store ((int) codec);
}

ScopedBlockCodec::~ScopedBlockCodec()
{
    pinnedCodec.store (previous);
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
