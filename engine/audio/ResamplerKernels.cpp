/*
 * Computes the filter rows for one rate ratio and turns input samples into output samples by
 * taking the inner product of a row with the input around each read position. KernelTable::build
 * must succeed before convertRange is given the table and must use the same ratio, since tap count
 * and read position follow from it. convertRange settles the instruction set, then the tap count,
 * then splits the channels into pairs. Conversion keeps no state between calls, so disjoint output
 * ranges can run at the same time.
 */
#include "engine/audio/ResamplerKernels.h"

#include "engine/audio/CpuFeatures.h"
#include "engine/audio/ResamplerKernelSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace quimber::resampler
{
namespace
{
constexpr int cacheLineFloats = 16;
constexpr double pi = 3.141592653589793;

// Cutoff as a fraction of half the source rate. Down-sampling lowers it with the target rate, so
// that what the target cannot hold is filtered out: 48,000 to 44,100 Hz gives 0.96 / 1.0884 =
// 0.882, while up-sampling stays at 0.96.
double cutoffFor (double ratio) { return 0.96 * std::min (1.0, 1.0 / ratio); }

float dotPortable (const float* x, const float* row, int taps, int stride) noexcept
{
    float lanes[laneCount] = {};
    // Padding taps use 0 in place of x[k], as the masked vector loads do, so an infinity or NaN
    // beyond the last tap cannot reach the sum.
    for (int k = 0; k < stride; ++k)
        lanes[k % laneCount] += (k < taps ? x[k] : 0.0f) * row[k];
    return combineLanes (lanes);
}

template <int N, int Taps>
void convertPortable (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin, int64_t end,
                      double ratio, const TableView& table) noexcept
{
    const auto dot = [&table] (const float* x, const float* row) { return dotPortable (x, row, table.taps, table.stride); };
    for (int64_t j = begin; j < end; ++j)
        convertOne<N> (inputs, inLength, outputs, j, ratio, table, dot);
}

#if OSTREL_RESAMPLER_SSE2
// Taps is the tap count when it is known at compile time (the loops unroll), else 0.
template <int Taps>
inline float dotSse2 (const float* x, const float* row, int taps) noexcept
{
    const int n = Taps > 0 ? Taps : taps;
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
    int k = 0;
    for (; k + laneCount <= n; k += laneCount)
    {
        low = _mm_add_ps (low, _mm_mul_ps (_mm_loadu_ps (x + k), _mm_loadu_ps (row + k)));
        high = _mm_add_ps (high, _mm_mul_ps (_mm_loadu_ps (x + k + 4), _mm_loadu_ps (row + k + 4)));
    }
    // With 42 taps the loop stops at k = 40 and the mask keeps two of the last eight lanes. The
    // loads still touch all eight, so x must be readable up to the stride.
    if (k < n)
    {
        const float* mask = tailMask (n);
        low = _mm_add_ps (low, _mm_mul_ps (_mm_and_ps (_mm_loadu_ps (x + k), _mm_loadu_ps (mask)), _mm_loadu_ps (row + k)));
        high = _mm_add_ps (high, _mm_mul_ps (_mm_and_ps (_mm_loadu_ps (x + k + 4), _mm_loadu_ps (mask + 4)),
                                             _mm_loadu_ps (row + k + 4)));
    }
    return combineLanes (low, high);
}

// Four sums at once (4 / N consecutive outputs of N channels), so that the additions of one sum
// never wait for each other; a transpose combines the lanes of all four in combineLanes' order.
template <int N, int Taps>
void convertSse2 (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin, int64_t end,
                  double ratio, const TableView& table) noexcept
{
    constexpr int J = 4 / N;
    const int taps = Taps > 0 ? Taps : table.taps;
    const int blocks = taps / laneCount;
    const auto dot = [=] (const float* x, const float* row) { return dotSse2<Taps> (x, row, taps); };

    for (int64_t j = begin; j < end;)
    {
        ReadPosition at[(std::size_t) J];
        bool batch = j + J <= end;
        if (batch)
        {
            for (int i = 0; i < J; ++i)
                at[i] = readPosition (j + i, ratio, table.halfWidth);
            // Read positions never go back as j grows, so if the first and last of the batch lie
            // inside, those between do too.
            batch = readsInside (at[0].first, table.stride, inLength) && readsInside (at[J - 1].first, table.stride, inLength);
        }
        if (! batch)
        {
            convertOne<N> (inputs, inLength, outputs, j++, ratio, table, dot);
            continue;
        }

        const float* rows[(std::size_t) J];
        const float* xs[4];
        for (int i = 0; i < J; ++i)
        {
            rows[i] = rowFor (table, at[i].phase);
            // Sum c * J + i is channel c at output j + i. For two channels J is 2, so sums 0 and 1
            // are the first channel, 2 and 3 the second, and v % J finds the row of a sum.
            for (int c = 0; c < N; ++c)
                xs[c * J + i] = inputs[c] + at[i].first;
        }

        __m128 low[4], high[4];
        for (int v = 0; v < 4; ++v)
            low[v] = high[v] = _mm_setzero_ps();

        int k = 0;
        for (int b = 0; b < blocks; ++b, k += laneCount)
            for (int v = 0; v < 4; ++v)
            {
                low[v] = _mm_add_ps (low[v], _mm_mul_ps (_mm_loadu_ps (xs[v] + k), _mm_loadu_ps (rows[v % J] + k)));
                high[v] = _mm_add_ps (high[v], _mm_mul_ps (_mm_loadu_ps (xs[v] + k + 4), _mm_loadu_ps (rows[v % J] + k + 4)));
            }
        if (k < taps)
        {
            const float* mask = tailMask (taps);
            const __m128 m0 = _mm_loadu_ps (mask), m1 = _mm_loadu_ps (mask + 4);
            for (int v = 0; v < 4; ++v)
            {
                low[v] = _mm_add_ps (low[v], _mm_mul_ps (_mm_and_ps (_mm_loadu_ps (xs[v] + k), m0), _mm_loadu_ps (rows[v % J] + k)));
                high[v] = _mm_add_ps (high[v], _mm_mul_ps (_mm_and_ps (_mm_loadu_ps (xs[v] + k + 4), m1),
                                                           _mm_loadu_ps (rows[v % J] + k + 4)));
            }
        }

        __m128 s0 = _mm_add_ps (low[0], high[0]), s1 = _mm_add_ps (low[1], high[1]);
        __m128 s2 = _mm_add_ps (low[2], high[2]), s3 = _mm_add_ps (low[3], high[3]);
        // After the transpose s0 holds l0 + l4 of all four sums, s1 holds l1 + l5, and so on. The
        // additions below must keep this grouping, or the last bits could differ from the other
        // kernels.
        _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
        const __m128 sums = _mm_add_ps (_mm_add_ps (s0, s1), _mm_add_ps (s2, s3));

        if constexpr (N == 1)
        {
            _mm_storeu_ps (outputs[0] + j, sums);
        }
        else
        {
            _mm_storel_pi (reinterpret_cast<__m64*> (outputs[0] + j), sums);
            _mm_storeh_pi (reinterpret_cast<__m64*> (outputs[1] + j), sums);
        }
        j += J;
    }
}
#endif

template <int N, int Taps>
void convertChannels (Kernel kernel, const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin,
                      int64_t end, double ratio, const TableView& table) noexcept
{
#if OSTREL_RESAMPLER_SSE2
    if (kernel == Kernel::sse2)
        return convertSse2<N, Taps> (inputs, inLength, outputs, begin, end, ratio, table);
#endif
    convertPortable<N, Taps> (inputs, inLength, outputs, begin, end, ratio, table);
}
} // namespace

// The sinc crosses zero at each whole cutoff * t except 0, so this reaches 20 crossings on each
// side: 20 / 0.96 rounds up to 21 and 20 / 0.882 to 23, which makes 42 and 46 taps.
int halfWidthFor (double ratio) { return (int) std::ceil (20.0 / cutoffFor (ratio)); }

bool KernelTable::build (double newRatio)
{
    if (ratio == newRatio && ! storage.empty())
        return true;

    const double cutoff = cutoffFor (newRatio);
    const int newHalfWidth = halfWidthFor (newRatio);
    const int newTaps = 2 * newHalfWidth;
    const int newStride = (newTaps + laneCount - 1) / laneCount * laneCount;

    // Cleared before the allocation so that a failed build cannot pass for a valid table on the
    // next call; the ratio is set again only once all rows are filled.
    ratio = 0.0;
    halfWidth = taps = stride = 0;
    try
    {
        // One row more than phaseCount, because a fraction just below 1 rounds up to phase 1024;
        // the extra 16 floats leave room to move the first row to a cache-line boundary.
        storage.assign ((size_t) newStride * (size_t) (phaseCount + 1) + cacheLineFloats, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        storage = {};
        return false;
    }

    // Rows of whole groups of eight then never straddle more cache lines than they fill.
    const auto misalignment = reinterpret_cast<uintptr_t> (storage.data()) % (cacheLineFloats * sizeof (float));
    offset = misalignment == 0 ? 0 : cacheLineFloats - misalignment / sizeof (float);
    float* table = storage.data() + offset;

    for (int p = 0; p <= phaseCount; ++p)
    {
        float* row = table + (size_t) p * (size_t) newStride;
        for (int k = 0; k < newTaps; ++k)
        {
            // Distance in input samples from the read position to tap k. At phase 0 tap halfWidth
            // - 1 sits exactly on it, which matches readPosition, and at phase 1024 the next tap
            // does.
            const double t = (double) k - (double) newHalfWidth + 1.0 - (double) p / (double) phaseCount;
            const double w = 0.42 + 0.5 * std::cos (pi * t / newHalfWidth) + 0.08 * std::cos (2.0 * pi * t / newHalfWidth);
            const double x = cutoff * t;
            const double sinc = (x == 0.0) ? 1.0 : std::sin (pi * x) / (pi * x);
            row[k] = (float) (w * cutoff * sinc);
        }

        double sum = 0.0;
        for (int k = 0; k < newTaps; ++k)
            sum += (double) row[k];
        // Dividing by the sum gives each row unit gain, so away from the ends a constant input
        // keeps its level whichever phase an output falls on.
        const float norm = (float) sum;
        for (int k = 0; k < newTaps; ++k)
            row[k] = row[k] / norm;
    }

    ratio = newRatio;
    halfWidth = newHalfWidth;
    taps = newTaps;
    stride = newStride;
    return true;
}

bool isAvailable (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::portable: return true;
        case Kernel::sse2:
#if OSTREL_RESAMPLER_SSE2
            return true;
#else
            return false;
#endif
        case Kernel::avx:
#if OSTREL_RESAMPLER_AVX
            return cpu::hasAvx();
#else
            return false;
#endif
    }
    return false;
}

Kernel widestKernel() noexcept
{
    for (auto kernel : { Kernel::avx, Kernel::sse2 })
        if (isAvailable (kernel))
            return kernel;
    return Kernel::portable;
}

void convertRange (Kernel kernel, const float* const* inputs, int64_t inLength, float* const* outputs, int channels,
                   int64_t begin, int64_t end, double ratio, const KernelTable& kernelTable) noexcept
{
    // Replacing a kernel that cannot run changes the speed, not the samples.
    if (! isAvailable (kernel))
        kernel = Kernel::portable;

    const TableView table { kernelTable.rows(), kernelTable.halfWidth, kernelTable.taps, kernelTable.stride };
#if OSTREL_RESAMPLER_AVX
    if (kernel == Kernel::avx)
        return convertRangeAvx (inputs, inLength, outputs, channels, begin, end, ratio, table);
#endif

    // The tap count arrives as a type, so it is a compile-time constant inside; 0 means the
    // table's count is read at run time. Five channels go as 2 + 2 + 1.
    const auto forEachPair = [&] (auto tapCount)
    {
        constexpr int taps = decltype (tapCount)::value;
        int c = 0;
        for (; c + 2 <= channels; c += 2)
            convertChannels<2, taps> (kernel, inputs + c, inLength, outputs + c, begin, end, ratio, table);
        if (c < channels)
            convertChannels<1, taps> (kernel, inputs + c, inLength, outputs + c, begin, end, ratio, table);
    };

    // The common kernels get loops unrolled for their tap count: 42 for every up-sampling,
    // 46 for 48,000 to 44,100 Hz.
    if (table.taps == 42)
        forEachPair (std::integral_constant<int, 42>());
    else if (table.taps == 46)
        forEachPair (std::integral_constant<int, 46>());
    else
        forEachPair (std::integral_constant<int, 0>());
}
} // namespace quimber::resampler
