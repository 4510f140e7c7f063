#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
#endif

namespace quimber
{
// True when every sample is finite: the exponent bits of inf and NaN are all set. Integer tests on
// the bits, four samples at a time where there is SSE2; no float arithmetic at all.
inline bool allFinite (const float* data, std::int64_t count) noexcept
{
    std::int64_t i = 0;
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    const __m128i exponent = _mm_set1_epi32 (0x7f800000);
    __m128i bad = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4)
    {
        const __m128i bits = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + i));
        bad = _mm_or_si128 (bad, _mm_cmpeq_epi32 (_mm_and_si128 (bits, exponent), exponent));
    }
    if (_mm_movemask_epi8 (bad) != 0)
        return false;
#endif
    std::uint32_t rest = 0;
    for (; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof bits);
        rest |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return rest == 0;
}
} // namespace quimber
