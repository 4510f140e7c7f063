#include "engine/audio/ResamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #define OSTREL_RESAMPLER_SSE2 1
 #include <immintrin.h>
#endif

// 256-bit vectors where the processor has them. Not on Windows: GCC cannot align spilled 256-bit
// values on that platform's stack.
#if OSTREL_RESAMPLER_SSE2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && ! defined(_WIN32)
 #define OSTREL_RESAMPLER_AVX 1
 #define OSTREL_TARGET_AVX __attribute__ ((target ("avx")))
#endif

namespace quimber::resampler
{
namespace
{
constexpr int cacheLineFloats = 16;
constexpr double pi = 3.141592653589793;

double cutoffFor (double ratio) { return 0.96 * std::min (1.0, 1.0 / ratio); }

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
    return { base - halfWidth + 1, std::clamp (phase, 0, phaseCount) };
}

inline const float* rowFor (const KernelTable& table, int phase) noexcept
{
    return table.rows() + (size_t) phase * (size_t) table.stride;
}

inline float combineLanes (const float* l) noexcept
{
    return ((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]));
}

// Near the ends: taps outside the input are skipped.
float dotAtEdge (const float* in, int64_t inLength, int64_t first, const float* row, int taps) noexcept
{
    float lanes[laneCount] = {};
    const int kStart = first < 0 ? (int) std::min<int64_t> (taps, -first) : 0;
    const int kEnd = first + taps > inLength ? (int) std::max<int64_t> (0, inLength - first) : taps;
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

float dotPortable (const float* x, const float* row, int taps, int stride) noexcept
{
    float lanes[laneCount] = {};
    for (int k = 0; k < stride; ++k)
        lanes[k % laneCount] += (k < taps ? x[k] : 0.0f) * row[k];
    return combineLanes (lanes);
}

// One output of channels inputs[0..N), inside the input or near its ends.
template <int N, typename Dot>
inline void convertOne (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t j, double ratio,
                        const KernelTable& table, Dot&& dot) noexcept
{
    const auto at = readPosition (j, ratio, table.halfWidth);
    const float* row = rowFor (table, at.phase);
    const bool inside = readsInside (at.first, table.stride, inLength);
    for (int c = 0; c < N; ++c)
        outputs[c][j] = inside ? dot (inputs[c] + at.first, row) : dotAtEdge (inputs[c], inLength, at.first, row, table.taps);
}

template <int N, int Taps>
void convertPortable (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin, int64_t end,
                      double ratio, const KernelTable& table) noexcept
{
    const auto dot = [&table] (const float* x, const float* row) { return dotPortable (x, row, table.taps, table.stride); };
    for (int64_t j = begin; j < end; ++j)
        convertOne<N> (inputs, inLength, outputs, j, ratio, table, dot);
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
// never wait for each other; a transpose combines the lanes of all four in the order above.
template <int N, int Taps>
void convertSse2 (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin, int64_t end,
                  double ratio, const KernelTable& table) noexcept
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

#if OSTREL_RESAMPLER_AVX
bool processorHasAvx() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx");
    return available;
}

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
// A tree of pairwise sums combines the lanes of all eight in the order above.
template <int N, int Taps>
OSTREL_TARGET_AVX void convertAvx (const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin,
                                   int64_t end, double ratio, const KernelTable& table) noexcept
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
    const float* tableRows = table.rows();

    for (int64_t tileStart = begin; tileStart < end; tileStart += tile)
    {
        const int count = (int) std::min<int64_t> (tile, end - tileStart);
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
#endif

template <int N, int Taps>
void convertChannels (Kernel kernel, const float* const* inputs, int64_t inLength, float* const* outputs, int64_t begin,
                      int64_t end, double ratio, const KernelTable& table) noexcept
{
#if OSTREL_RESAMPLER_AVX
    if (kernel == Kernel::avx)
        return convertAvx<N, Taps> (inputs, inLength, outputs, begin, end, ratio, table);
#endif
#if OSTREL_RESAMPLER_SSE2
    if (kernel == Kernel::sse2)
        return convertSse2<N, Taps> (inputs, inLength, outputs, begin, end, ratio, table);
#endif
    convertPortable<N, Taps> (inputs, inLength, outputs, begin, end, ratio, table);
}
} // namespace

int halfWidthFor (double ratio) { return (int) std::ceil (20.0 / cutoffFor (ratio)); }

bool KernelTable::build (double newRatio)
{
    if (ratio == newRatio && ! storage.empty())
        return true;

    const double cutoff = cutoffFor (newRatio);
    const int newHalfWidth = halfWidthFor (newRatio);
    const int newTaps = 2 * newHalfWidth;
    const int newStride = (newTaps + laneCount - 1) / laneCount * laneCount;

    ratio = 0.0;
    halfWidth = taps = stride = 0;
    try
    {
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
            const double t = (double) k - (double) newHalfWidth + 1.0 - (double) p / (double) phaseCount;
            const double w = 0.42 + 0.5 * std::cos (pi * t / newHalfWidth) + 0.08 * std::cos (2.0 * pi * t / newHalfWidth);
            const double x = cutoff * t;
            const double sinc = (x == 0.0) ? 1.0 : std::sin (pi * x) / (pi * x);
            row[k] = (float) (w * cutoff * sinc);
        }

        double sum = 0.0;
        for (int k = 0; k < newTaps; ++k)
            sum += (double) row[k];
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
#if OSTREL_RESAMPLER_SSE2
        case Kernel::sse2: return true;
#endif
#if OSTREL_RESAMPLER_AVX
        case Kernel::avx: return processorHasAvx();
#endif
        default: return false;
    }
}

Kernel widestKernel() noexcept
{
    for (auto kernel : { Kernel::avx, Kernel::sse2 })
        if (isAvailable (kernel))
            return kernel;
    return Kernel::portable;
}

void convertRange (Kernel kernel, const float* const* inputs, int64_t inLength, float* const* outputs, int channels,
                   int64_t begin, int64_t end, double ratio, const KernelTable& table) noexcept
{
    if (! isAvailable (kernel))
        kernel = Kernel::portable;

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
