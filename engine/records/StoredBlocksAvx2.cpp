// The block text codec's AVX2 paths. They run only after cpu::hasAvx2(): GCC and Clang build these
// functions alone for AVX2, MSVC builds the whole file with /arch:AVX2, so the file holds nothing
// else with external linkage.
#include "engine/records/StoredBlocksAvx2.h"

#if OSTREL_BLOCKS_AVX2

#include <immintrin.h>

#if defined(__GNUC__) || defined(__clang__)
 #define OSTREL_TARGET_AVX2 __attribute__ ((target ("avx2")))
#else
 #define OSTREL_TARGET_AVX2
#endif

namespace quimber
{
OSTREL_TARGET_AVX2 std::size_t decodeBlockGroupsAvx2 (const unsigned char* in, unsigned char* out, std::size_t groups) noexcept
{
    // Per 128-bit half: the three bytes of each 32-bit lane together, then the two halves together.
    const __m256i gather = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i halves = _mm256_setr_epi32 (0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t g = 0;

    // A character is valid when the bit of its high nibble (2 to 7) is set in the mask of its low
    // nibble; its value is the character plus an offset chosen by the high nibble ('+' shares
    // the high nibble of '.' and moves on by 66).
    const __m256i validHighNibbles = _mm256_setr_epi8 (
        (char) 0xa8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8,
        (char) 0xf8, (char) 0xf8, (char) 0xf0, (char) 0x54, (char) 0x50, (char) 0x50, (char) 0x54, (char) 0x50,
        (char) 0xa8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8, (char) 0xf8,
        (char) 0xf8, (char) 0xf8, (char) 0xf0, (char) 0x54, (char) 0x50, (char) 0x50, (char) 0x54, (char) 0x50);
    const __m256i highNibbleBit = _mm256_setr_epi8 (0, 0, 0x04, 0x08, 0x10, 0x20, 0x40, (char) 0x80, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0x04, 0x08, 0x10, 0x20, 0x40, (char) 0x80, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i offsets = _mm256_setr_epi8 (0, 0, -46, 5, -64, -64, -70, -70, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, -46, 5, -64, -64, -70, -70, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8 (0x0f);

    for (; g + 8 <= groups; g += 8, in += 32, out += 24)
    {
        const __m256i c = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in));
        const __m256i high = _mm256_and_si256 (_mm256_srli_epi16 (c, 4), nibble);
        const __m256i valid = _mm256_and_si256 (_mm256_shuffle_epi8 (validHighNibbles, _mm256_and_si256 (c, nibble)),
                                                _mm256_shuffle_epi8 (highNibbleBit, high));

        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi8 (valid, _mm256_setzero_si256())) != 0)
            return groups + 1;

        const __m256i plus = _mm256_and_si256 (_mm256_cmpeq_epi8 (c, _mm256_set1_epi8 ('+')), _mm256_set1_epi8 (66));
        const __m256i v = _mm256_add_epi8 (c, _mm256_add_epi8 (_mm256_shuffle_epi8 (offsets, high), plus));

        // a | b << 6 in each 16-bit lane, then ab | cd << 12 in each 32-bit lane.
        const __m256i pairs = _mm256_maddubs_epi16 (v, _mm256_set1_epi16 (0x4001));
        const __m256i group = _mm256_madd_epi16 (pairs, _mm256_set1_epi32 (0x10000001));
        const __m256i packed = _mm256_permutevar8x32_epi32 (_mm256_shuffle_epi8 (group, gather), halves);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm256_castsi256_si128 (packed));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + 16), _mm256_extracti128_si256 (packed, 1));
    }

    return g;
}

OSTREL_TARGET_AVX2 std::size_t encodeBlockBytesAvx2 (const unsigned char* bytes, std::size_t numBytes, char* out) noexcept
{
    // Group k's three bytes into the low bytes of 32-bit lane k, in each half.
    const __m256i spread = _mm256_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                             0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // Offsets from a value to its character by class: 1..26 'A'.., 27..52 'a'.., 53..62 '0'.., 63
    // '+', 0 '.'.
    const __m256i offsets = _mm256_setr_epi8 (64, 70, 70, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -20, 46, 0,
                                              64, 70, 70, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -20, 46, 0);
    const __m256i fiftyOne = _mm256_set1_epi8 (51), twentySix = _mm256_set1_epi8 (26), fourteen = _mm256_set1_epi8 (14);
    std::size_t i = 0;

    for (; i + 28 <= numBytes; i += 24, out += 32)
    {
        const __m128i low = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + i));
        const __m128i high = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + i + 12));
        const __m256i v = _mm256_shuffle_epi8 (_mm256_inserti128_si256 (_mm256_castsi128_si256 (low), high, 1), spread);
        const __m256i index = _mm256_or_si256 (
            _mm256_or_si256 (_mm256_and_si256 (v, _mm256_set1_epi32 (0x3f)),
                             _mm256_and_si256 (_mm256_slli_epi32 (v, 2), _mm256_set1_epi32 (0x3f00))),
            _mm256_or_si256 (_mm256_and_si256 (_mm256_slli_epi32 (v, 4), _mm256_set1_epi32 (0x3f0000)),
                             _mm256_and_si256 (_mm256_slli_epi32 (v, 6), _mm256_set1_epi32 (0x3f000000))));
        // Value to a class: 0..26 -> 0, 27..51 -> 1, 52 -> 2, 53..62 -> 3..12, 63 -> 13, and 0 -> 14.
        const __m256i rank = _mm256_sub_epi8 (_mm256_subs_epu8 (index, fiftyOne), _mm256_cmpgt_epi8 (index, twentySix));
        const __m256i key = _mm256_add_epi8 (rank, _mm256_and_si256 (_mm256_cmpeq_epi8 (index, _mm256_setzero_si256()), fourteen));
        const __m256i offset = _mm256_shuffle_epi8 (offsets, key);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out), _mm256_add_epi8 (index, offset));
    }

    return i;
}
} // namespace quimber
#endif
