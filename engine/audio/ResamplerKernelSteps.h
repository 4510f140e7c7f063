#pragma once

#include "engine/audio/ResamplerKernels.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #define OSTREL_RESAMPLER_SSE2 1
 #include <immintrin.h>
#endif

// 256-bit kernels on x86-64, chosen at run time (ResamplerKernelsAvx.cpp).
#if OSTREL_RESAMPLER_SSE2 && (defined(__x86_64__) || defined(_M_X64))
 #define OSTREL_RESAMPLER_AVX 1
#endif

// The steps every kernel of the converter shares: where an output reads, the edges, the order in
// which lanes combine. ResamplerKernelsAvx.cpp includes them too, and MSVC compiles that file for
// AVX: every function here has internal linkage and calls no library template, so that no copy
// built for AVX can stand in for one that other code calls.
namespace quimber::resampler
{
// The table as the kernels read it.
struct TableView
{
    const float* rows;
    int halfWidth;
    int taps;
    int stride;
};

#if OSTREL_RESAMPLER_AVX
// convertRange on 256-bit vectors; only when cpu::hasAvx().
void convertRangeAvx (const float* const* inputs, int64_t inLength, float* const* outputs, int channels, int64_t begin,
                      int64_t end, double ratio, const TableView& table) noexcept;
#endif

namespace
{
inline int64_t smaller (int64_t a, int64_t b) noexcept { return b < a ? b : a; }
inline int64_t larger (int64_t a, int64_t b) noexcept { return a < b ? b : a; }

// Where output j reads: the input index of tap 0 and the kernel row.
struct ReadPosition
{
    int64_t first;
    int phase;
};

inline ReadPosition readPosition (int64_t j, double ratio, int halfWidth) noexcept
{
    const double position = (double) j * ratio;
    const auto base = (int64_t) position; // position >= 0, so truncation is the floor
    const double scaled = (position - (double) base) * (double) phaseCount; // both steps exact
    // Rounds half to even like nearbyint, without the library call: at 2^52 no fraction bits are left.
    const int phase = (int) ((scaled + 0x1p52) - 0x1p52);
    return { base - halfWidth + 1, phase < 0 ? 0 : (phase > phaseCount ? phaseCount : phase) };
}

inline const float* rowFor (const TableView& table, int phase) noexcept
{
    return table.rows + (size_t) phase * (size_t) table.stride;
}

inline float combineLanes (const float* l) noexcept
{
    return ((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]));
}

// Near the ends: taps outside the input are skipped.
float dotAtEdge (const float* in, int64_t inLength, int64_t first, const float* row, int taps) noexcept
{
    float lanes[laneCount] = {};
    const int kStart = first < 0 ? (int) smaller (taps, -first) : 0;
    const int kEnd = first + taps > inLength ? (int) larger (0, inLength - first) : taps;
    for (int k = kStart; k < kEnd; ++k)
        lanes[k % laneCount] += in[first + k] * row[k];
    return combineLanes (lanes);
}

// Inside the input the kernels read x[0..stride): the taps past `taps` are masked, so they add
// 0 x 0 whatever the input holds there.
inline bool readsInside (int64_t first, int stride, int64_t inLength) noexcept
{
    return first >= 0 && first + stride <= inLength;
}

// One output of channels inputs[0..N), inside the input or near its ends.
template <int N, typename Dot>
inline void convertOne (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t j, double ratio,
                        const TableView& table, Dot&& dot) noexcept
{
    const auto at = readPosition (j, ratio, table.halfWidth);
    const float* row = rowFor (table, at.phase);
    const bool inside = readsInside (at.first, table.stride, inLength);
    for (int c = 0; c < N; ++c)
        outputs[c][j] = inside ? dot (inputs[c] + at.first, row) : dotAtEdge (inputs[c], inLength, at.first, row, table.taps);
}

#if OSTREL_RESAMPLER_SSE2
// maskWords + 8 - m: the first m of eight lanes set.
alignas (32) constexpr uint32_t maskWords[16] = { ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 0, 0, 0, 0, 0, 0, 0, 0 };

inline const float* tailMask (int taps) noexcept
{
    return reinterpret_cast<const float*> (maskWords + laneCount - taps % laneCount);
}

// Lanes 0-3 in low, 4-7 in high.
inline float combineLanes (__m128 low, __m128 high) noexcept
{
    const __m128 s = _mm_add_ps (low, high);                                          // l0+l4, l1+l5, l2+l6, l3+l7
    const __m128 t = _mm_add_ps (s, _mm_shuffle_ps (s, s, _MM_SHUFFLE (2, 3, 0, 1))); // pairs summed
    return _mm_cvtss_f32 (_mm_add_ss (t, _mm_movehl_ps (t, t)));
}
#endif
} // namespace
} // namespace quimber::resampler
