// The converter's 256-bit kernels. They run only after cpu::hasAvx() (isAvailable): GCC and
// Clang build the functions below alone for AVX, MSVC builds this whole file with /arch:AVX, so
// the file holds nothing with external linkage but its entry point (see ResamplerKernelSteps.h).
#include "engine/audio/ResamplerKernelSteps.h"

#if OSTREL_RESAMPLER_AVX

#if defined(__GNUC__) || defined(__clang__)
 #define OSTREL_TARGET_AVX __attribute__ ((target ("avx")))
#else
 #define OSTREL_TARGET_AVX
#endif

namespace quimber::resampler
{
namespace
{
template <int Taps>
OSTREL_TARGET_AVX inline float dotAvx (const float* x, const float* row, int taps) noexcept
{
    const int n = Taps > 0 ? Taps : taps;
    __m256 sum = _mm256_setzero_ps();
    int k = 0;
    for (; k + laneCount <= n; k += laneCount)
        sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_loadu_ps (x + k), _mm256_loadu_ps (row + k)));
    if (k < n)
    {
        const __m256 masked = _mm256_and_ps (_mm256_loadu_ps (x + k), _mm256_loadu_ps (tailMask (n)));
        sum = _mm256_add_ps (sum, _mm256_mul_ps (masked, _mm256_loadu_ps (row + k)));
    }
    return combineLanes (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
}

// Eight sums at once (8 / N consecutive outputs of N channels). The read positions of a tile of
// outputs are computed first, four at a time with readPosition's operations in its order (the
// buffers' int lengths keep every position below 2^31), so that the loads never wait for them.
// A tree of pairwise sums combines the lanes of all eight in combineLanes' order. The table comes
// by value: the vector stores may alias anything, and its fields then need no reloading after them.
template <int N, int Taps>
OSTREL_TARGET_AVX void convertAvx (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin,
                                   int64_t end, double ratio, const TableView table) noexcept
{
    constexpr int J = 8 / N;
    constexpr int tile = 256;
    const int taps = Taps > 0 ? Taps : table.taps;
    const int blocks = taps / laneCount;
    const auto dot = [=] (const float* x, const float* row) OSTREL_TARGET_AVX { return dotAvx<Taps> (x, row, taps); };

    const __m256d ratios = _mm256_set1_pd (ratio), phases = _mm256_set1_pd ((double) phaseCount);
    const __m256d roundingShift = _mm256_set1_pd (0x1p52), steps = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);
    const __m128i lastPhase = _mm_set1_epi32 (phaseCount), tapZero = _mm_set1_epi32 (table.halfWidth - 1);
    const __m128i stride = _mm_set1_epi32 (table.stride);
    alignas (32) int32_t firsts[tile], offsets[tile];
    const float* tableRows = table.rows;

    for (int64_t tileStart = begin; tileStart < end; tileStart += tile)
    {
        const int count = (int) smaller (tile, end - tileStart);
        for (int i = 0; i < count; i += 4)
        {
            const __m256d position = _mm256_mul_pd (_mm256_add_pd (_mm256_set1_pd ((double) (tileStart + i)), steps), ratios);
            const __m128i base = _mm256_cvttpd_epi32 (position);
            const __m256d scaled = _mm256_mul_pd (_mm256_sub_pd (position, _mm256_cvtepi32_pd (base)), phases);
            const __m128i phase = _mm256_cvttpd_epi32 (_mm256_sub_pd (_mm256_add_pd (scaled, roundingShift), roundingShift));
            const __m128i row = _mm_min_epi32 (_mm_max_epi32 (phase, _mm_setzero_si128()), lastPhase);
            _mm_store_si128 (reinterpret_cast<__m128i*> (firsts + i), _mm_sub_epi32 (base, tapZero));
            _mm_store_si128 (reinterpret_cast<__m128i*> (offsets + i), _mm_mullo_epi32 (row, stride));
        }

        for (int t = 0; t < count;)
        {
            const int64_t j = tileStart + t;
            if (t + J > count || ! readsInside (firsts[t], table.stride, inLength)
                || ! readsInside (firsts[t + J - 1], table.stride, inLength))
            {
                convertOne<N> (inputs, inLength, outputs, j, ratio, table, dot);
                ++t;
                continue;
            }

            const float* rows[(std::size_t) J];
            const float* xs[8];
            for (int i = 0; i < J; ++i)
            {
                rows[i] = tableRows + offsets[t + i];
                for (int c = 0; c < N; ++c)
                    xs[c * J + i] = inputs[c] + firsts[t + i];
            }

            __m256 sum[8];
            for (int v = 0; v < 8; ++v)
                sum[v] = _mm256_setzero_ps();

            int k = 0;
            for (int b = 0; b < blocks; ++b, k += laneCount)
                for (int i = 0; i < J; ++i)
                {
                    const __m256 r = _mm256_loadu_ps (rows[i] + k);
                    for (int c = 0; c < N; ++c)
                        sum[c * J + i] = _mm256_add_ps (sum[c * J + i], _mm256_mul_ps (_mm256_loadu_ps (xs[c * J + i] + k), r));
                }
            if (k < taps)
            {
                const __m256 mask = _mm256_loadu_ps (tailMask (taps));
                for (int v = 0; v < 8; ++v)
                    sum[v] = _mm256_add_ps (sum[v], _mm256_mul_ps (_mm256_and_ps (_mm256_loadu_ps (xs[v] + k), mask),
                                                                   _mm256_loadu_ps (rows[v % J] + k)));
            }

            // (sum v | sum v + 4) with lanes l + (l + 4), then pairs and pairs of pairs.
            __m256 half[4];
            for (int v = 0; v < 4; ++v)
                half[v] = _mm256_add_ps (_mm256_permute2f128_ps (sum[v], sum[v + 4], 0x20),
                                         _mm256_permute2f128_ps (sum[v], sum[v + 4], 0x31));
            const __m256 sums = _mm256_hadd_ps (_mm256_hadd_ps (half[0], half[1]), _mm256_hadd_ps (half[2], half[3]));

            if constexpr (N == 1)
            {
                _mm256_storeu_ps (outputs[0] + j, sums);
            }
            else
            {
                _mm_storeu_ps (outputs[0] + j, _mm256_castps256_ps128 (sums));
                _mm_storeu_ps (outputs[1] + j, _mm256_extractf128_ps (sums, 1));
            }
            t += J;
        }
    }
}

template <int Taps>
OSTREL_TARGET_AVX void convertPairsAvx (const float* const* inputs, int64_t inLength, float* const* outputs, int channels,
                                        int64_t begin, int64_t end, double ratio, const TableView& table) noexcept
{
    int c = 0;
    for (; c + 2 <= channels; c += 2)
        convertAvx<2, Taps> (inputs + c, inLength, outputs + c, begin, end, ratio, table);
    if (c < channels)
        convertAvx<1, Taps> (inputs + c, inLength, outputs + c, begin, end, ratio, table);
}
} // namespace

OSTREL_TARGET_AVX void convertRangeAvx (const float* const* inputs, int64_t inLength, float* const* outputs, int channels,
                                        int64_t begin, int64_t end, double ratio, const TableView& table) noexcept
{
    // Unrolled for the common tap counts, as the other kernels are.
    if (table.taps == 42)
        convertPairsAvx<42> (inputs, inLength, outputs, channels, begin, end, ratio, table);
    else if (table.taps == 46)
        convertPairsAvx<46> (inputs, inLength, outputs, channels, begin, end, ratio, table);
    else
        convertPairsAvx<0> (inputs, inLength, outputs, channels, begin, end, ratio, table);
}
} // namespace quimber::resampler

#endif
