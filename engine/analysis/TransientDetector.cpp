/*
 * Cuts audio into slices at sudden rises in its spectrum and measures each slice. analyse gathers
 * what does not depend on the sensitivity: the onset function, the peak and character of the
 * material, and the first attack. onsetsAt turns that into sorted positions, cutAtOnsets into
 * spans, and analyseSpans into slices with features; detectSlices runs the chain once. The heavy
 * steps are shared among workers that write to separate elements, with sums arranged so that the
 * split does not alter the result. Running out of memory in these steps ends in an empty or
 * invalid result instead of an exception.
 */
#include "engine/analysis/TransientDetector.h"
#include "engine/analysis/AnalysisWindow.h"
#include "engine/audio/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
#endif

namespace
{
// Both end bins count, 0 and fftSize / 2, hence the extra one.
constexpr int numBins = TransientDetector::fftSize / 2 + 1;

// Items below which one more worker costs more than it saves (thread start ~ tens of microseconds).
constexpr int64_t minFramesPerWorker = 256;
constexpr int64_t minSlicesPerWorker = 32;
constexpr int64_t minSamplesPerWorker = int64_t (1) << 20;
constexpr int maxAutomaticWorkers = 16;
constexpr int maxExplicitWorkers = 64;


// Sign change between consecutive samples: previous >= 0 and current < 0, or the other way round.
inline bool signChanged (float previous, float current) noexcept
{
    // Zero sides with the positive values: 0.5, 0, 0.5 has no change, while 0.5, -0.1, 0 has two.
    return (previous >= 0.0f) != (current >= 0.0f);
}

// A count of samples from a time in samples; absurd rates cannot overflow it.
int64_t samplesFrom (double samples) noexcept
{
    // The limit comes before the cast because converting a double beyond the int64_t range is
    // undefined. Fractions are cut off and negative values give 0.
    return (int64_t) juce::jlimit (0.0, 1.0e15, samples);
}

float sanitisedSensitivity (float s) noexcept
{
    return std::isfinite (s) ? juce::jlimit (0.0f, 1.0f, s) : 0.5f;
}

// Windowed mono mix of the frame at `position` into out[0..fftSize): the sum over the channels in
// channel order, divided by the channel count (not for one channel), times the window.
void windowedFrame (const juce::AudioBuffer<float>& audio, int64_t position, const float* window, float* out) noexcept
{
    // Nothing here checks the range: position + fftSize must not pass the end of the buffer. The
    // frame count in computeOnsetFunction guarantees that.
    constexpr int n = TransientDetector::fftSize;
    const int channels = audio.getNumChannels();
    const float* first = audio.getReadPointer (0) + position;

    if (channels == 1)
    {
        for (int j = 0; j < n; ++j)
            out[j] = first[j] * window[j];
        return;
    }

    // Does the same additions, division and product as the general path below, but in one pass.
    if (channels == 2)
    {
        const float* second = audio.getReadPointer (1) + position;
        for (int j = 0; j < n; ++j)
            out[j] = ((first[j] + second[j]) / 2.0f) * window[j];
        return;
    }

    std::copy (first, first + n, out);
    for (int c = 1; c < channels; ++c)
    {
        const float* in = audio.getReadPointer (c) + position;
        for (int j = 0; j < n; ++j)
            out[j] += in[j];
    }
    const float divisor = (float) channels;
    for (int j = 0; j < n; ++j)
        out[j] = (out[j] / divisor) * window[j];
}

// Half the magnitudes of Z[k] + conj Z[n-k] (into a) and of (Z[k] - conj Z[n-k]) / i (into b) for
// bins k of 0..n/2, in double: a and b are the spectra of the real and the imaginary input.
void splitPairMagnitudes (const float* re, const float* im, int n, float* a, float* b) noexcept
{
    auto one = [&] (int k)
    {
        // The mask sends bin 0 to itself, which works because n is a power of two. With n = 8, bin
        // 3 pairs with 5, and bin 0 gives 8 & 7 = 0.
        const int mirror = (n - k) & (n - 1);
        const double zRe = re[k], zIm = im[k], wRe = re[mirror], wIm = im[mirror];
        const double aRe = zRe + wRe, aIm = zIm - wIm;
        // Dividing by i turns (x + i y) into (y - i x), so the summed imaginary parts become the
        // real part here and the difference of the real parts changes sign.
        const double bRe = zIm + wIm, bIm = wRe - zRe;
        a[k] = (float) (0.5 * std::sqrt (aRe * aRe + aIm * aIm));
        b[k] = (float) (0.5 * std::sqrt (bRe * bRe + bIm * bIm));
    };

    // Bin 0 is its own mirror and breaks the pattern. From bin 1 on, the mirrors run down without
    // a gap from n - 1, which the paired loop needs.
    one (0);
    int k = 1;
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    // Bins k and k + 1 at once: the same double operations, sqrt included, as one() does.
    auto pairAt = [] (const float* p) { return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)))); };
    // Writes exactly two floats. A four-float store would run past the end of the output at the
    // last pair.
    auto storePair = [] (float* p, __m128d v) { _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (_mm_cvtpd_ps (v))); };
    auto swapped = [] (__m128d v) { return _mm_shuffle_pd (v, v, 1); };
    const __m128d half = _mm_set1_pd (0.5);
    for (; k + 2 <= n / 2 + 1; k += 2)
    {
        const __m128d zRe = pairAt (re + k), zIm = pairAt (im + k);
        // The mirrors of k and k + 1 are n - k and n - k - 1, which lie in memory in the opposite
        // order. With n = 8 and k = 1 the load brings bins 6 and 7, and the swap makes them 7 and
        // 6.
        const __m128d wRe = swapped (pairAt (re + n - k - 1)), wIm = swapped (pairAt (im + n - k - 1));
        const __m128d aRe = _mm_add_pd (zRe, wRe), aIm = _mm_sub_pd (zIm, wIm);
        const __m128d bRe = _mm_add_pd (zIm, wIm), bIm = _mm_sub_pd (wRe, zRe);
        const __m128d magA = _mm_mul_pd (half, _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (aRe, aRe), _mm_mul_pd (aIm, aIm))));
        const __m128d magB = _mm_mul_pd (half, _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (bRe, bRe), _mm_mul_pd (bIm, bIm))));
        storePair (a + k, magA);
        storePair (b + k, magB);
    }
#endif
    // Takes what the paired loop left over, or all bins from 1 on when there is no SSE2.
    for (; k <= n / 2; ++k)
        one (k);
}

// Magnitude spectra (bins 0..fftSize/2) of the frames 2p and 2p + 1 from one complex FFT of
// (frame 2p) + i (frame 2p + 1): the framework's real transform is a full complex FFT of a real
// frame, so this halves the cost of the onset function. Frames are always paired this way, so a
// frame's values never depend on how the work is split. A missing second frame counts as silence.
struct FramePairTransform
{
    static constexpr int n = TransientDetector::fftSize;

    // Keeps a reference, so the transform must outlive this object. The buffers change with each
    // pair computed, so every worker makes its own instance.
    explicit FramePairTransform (const RadixFourFft& fftToUse)
        : fft (fftToUse), frameA ((size_t) n), frameB ((size_t) n), outRe ((size_t) n), outIm ((size_t) n),
          magnitudes { std::vector<float> ((size_t) numBins), std::vector<float> ((size_t) numBins) },
          spare ((size_t) numBins)
    {
    }

    // Magnitudes of frame f, computing its pair when needed. They stay readable while frame f + 1
    // is computed.
    const float* spectrumOf (const juce::AudioBuffer<float>& audio, const float* window,
                             int64_t frames, int64_t f)
    {
        // Frames 4 and 5 are both pair 2, so walking forward costs one transform per two frames.
        // Only one pair is cached, so jumping back would compute it again.
        const int64_t pair = f / 2;
        if (pair != cachedPair)
        {
            compute (audio, window, frames, pair);
            cachedPair = pair;
        }
        return magnitudes[(size_t) (f & 1)].data();
    }

private:
    void compute (const juce::AudioBuffer<float>& audio, const float* window,
                  int64_t frames, int64_t pair)
    {
        windowedFrame (audio, 2 * pair * TransientDetector::hopSize, window, frameA.data());
        // With five frames, pair 2 holds frame 4 and silence. The buffer must be cleared, as it
        // still holds the second frame of the pair before.
        if (2 * pair + 1 < frames)
            windowedFrame (audio, (2 * pair + 1) * TransientDetector::hopSize, window, frameB.data());
        else
            std::fill (frameB.begin(), frameB.end(), 0.0f);

        fft.forward (frameA.data(), frameB.data(), outRe.data(), outIm.data());

        // The previous pair's second frame stays readable until the next pair is computed.
        std::swap (magnitudes[1], spare);
        // Swapping vectors exchanges their storage without moving elements, so a pointer handed
        // out for the previous odd frame now reads from spare and keeps its values. The even frame
        // has no such spare: its magnitudes are overwritten here.
        splitPairMagnitudes (outRe.data(), outIm.data(), n, magnitudes[0].data(), magnitudes[1].data());
    }

    const RadixFourFft& fft;
    std::vector<float> frameA, frameB, outRe, outIm;
    std::vector<float> magnitudes[2], spare;
    // No frame number of 0 or more belongs to pair -1, so the first request computes.
    int64_t cachedPair = -1;
};

// Sign changes, sum of squares and largest absolute value of x[0..n), in one pass. Sign changes
// count the value before x[0] as 0. The squares are summed in double in eight running sums (x[i]
// into sum i % 8 over whole groups of eight, the rest into sum 0) combined in a fixed order.
struct SampleScan
{
    int64_t crossings = 0;
    double sumOfSquares = 0.0;
    float peak = 0.0f;
};

// An empty range gives zeros throughout. For -1, 1 the result is two crossings, the first against
// the assumed 0 before the start, a sum of 2 and a peak of 1. The vector and plain paths put each
// square into the same running sum, so they agree in rounding.
SampleScan scanSamples (const float* x, int64_t n) noexcept
{
    SampleScan scan;
    double lane[8] = {};
    float previous = 0.0f;
    int64_t i = 0;

    auto one = [&] (int64_t k, int l)
    {
        scan.crossings += signChanged (previous, x[k]) ? 1 : 0;
        previous = x[k];
        lane[l] += (double) x[k] * (double) x[k];
        scan.peak = std::max (scan.peak, std::abs (x[k]));
    };

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    // Below 16 samples there would be no full vector group after the one done by hand.
    if (n >= 16)
    {
        // The first group by hand, so that every later group can read the sample before it.
        for (; i < 8; ++i)
            one (i, (int) i);

        // The four vectors take over the eight running sums, two in each, together with the peak
        // so far. Starting from zero would lose the first group.
        __m128d sums[4] = { _mm_loadu_pd (lane), _mm_loadu_pd (lane + 2), _mm_loadu_pd (lane + 4), _mm_loadu_pd (lane + 6) };
        __m128 peak = _mm_set1_ps (scan.peak);
        __m128i changes = _mm_setzero_si128();
        const __m128 zero = _mm_setzero_ps(), magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

        for (; i + 8 <= n; i += 8)
        {
            const __m128 a = _mm_loadu_ps (x + i), b = _mm_loadu_ps (x + i + 4);
            // The same samples shifted back by one, so that each lane holds its predecessor. This
            // reads x[i - 1], which exists because i is at least 8.
            const __m128 aBefore = _mm_loadu_ps (x + i - 1), bBefore = _mm_loadu_ps (x + i + 3);

            // The squares need double, and a vector holds two of those, so each half of a and b is
            // widened apart. The order keeps sample i + l in running sum l.
            const __m128d wide[4] = { _mm_cvtps_pd (a), _mm_cvtps_pd (_mm_movehl_ps (a, a)), _mm_cvtps_pd (b),
                                      _mm_cvtps_pd (_mm_movehl_ps (b, b)) };
            for (int q = 0; q < 4; ++q)
                sums[q] = _mm_add_pd (sums[q], _mm_mul_pd (wide[q], wide[q]));

            peak = _mm_max_ps (peak, _mm_max_ps (_mm_and_ps (a, magnitude), _mm_and_ps (b, magnitude)));

            // A change where (before >= 0) and (now >= 0) differ; each mask counts as -1.
            const __m128 changedA = _mm_xor_ps (_mm_cmpge_ps (aBefore, zero), _mm_cmpge_ps (a, zero));
            const __m128 changedB = _mm_xor_ps (_mm_cmpge_ps (bBefore, zero), _mm_cmpge_ps (b, zero));
            // Subtracting the masks of -1 adds one per change. A counter grows by at most two per
            // group, far from overflow for any length that fits an int.
            changes = _mm_sub_epi32 (changes, _mm_add_epi32 (_mm_castps_si128 (changedA), _mm_castps_si128 (changedB)));
        }

        for (int q = 0; q < 4; ++q)
            _mm_storeu_pd (lane + 2 * q, sums[q]);
        alignas (16) float peaks[4];
        alignas (16) int32_t counts[4];
        _mm_store_ps (peaks, peak);
        _mm_store_si128 (reinterpret_cast<__m128i*> (counts), changes);
        // The peak can simply be replaced because the vector was seeded with the first group's
        // peak. The crossings must be added, as their counters started at zero.
        scan.peak = std::max ({ peaks[0], peaks[1], peaks[2], peaks[3] });
        scan.crossings += (int64_t) counts[0] + counts[1] + counts[2] + counts[3];
        // The remaining samples go through one(), which needs the last sample seen here to judge
        // the next sign change.
        previous = x[i - 1];
    }
#endif

    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l)
            one (i + l, l);
    for (; i < n; ++i)
        one (i, 0);

    // Floating-point addition depends on its order, so changing these brackets could change the
    // last bits of the energy.
    scan.sumOfSquares = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    return scan;
}

// Sum over bins 0..fftSize/2 of max (0, current - previous); the first frame of a share has
// previous all zero. Four running sums in a fixed order: fast, and the same whatever the split.
float positiveDifferenceSum (const float* current, const float* previous) noexcept
{
    float lane[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    int b = 0;
    for (; b + 4 <= numBins; b += 4)
        for (int l = 0; l < 4; ++l)
            lane[l] += std::max (0.0f, current[b + l] - previous[b + l]);
    // The lanes are joined before the leftover bins are added; another order could round
    // differently and shift a frame across a threshold.
    float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    for (; b < numBins; ++b)
        sum += std::max (0.0f, current[b] - previous[b]);
    return sum;
}

Slice analyseSliceWith (const SpectralAnalyzer& analyser, const juce::AudioBuffer<float>& audio,
                        int64_t start, int64_t end, double sampleRate)
{
    auto slice = Slice::spanning (start, end);

    const int64_t numSamples = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    // A range that is empty or starts past the end keeps what Slice::spanning set, without
    // measured features.
    if (end - start <= 0 || start >= numSamples || channels < 1)
        return slice;

    // Reading stays inside the buffer, but the averages below divide by the requested length, so
    // the part outside counts as silence. For one channel, 1000 requested samples of which 500
    // exist at a constant 0.5 give a sum of 125, an energy of sqrt (0.125) = 0.354 and a crest of
    // 1.41.
    const int64_t from = std::max<int64_t> (0, start);
    const int64_t to = std::min (end, numSamples);

    int64_t crossings = 0;
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        const auto scan = scanSamples (audio.getReadPointer (c) + from, to - from);
        crossings += scan.crossings;
        sumOfSquares += scan.sumOfSquares;
        peak = std::max (peak, scan.peak);
    }

    const double requested = (double) (end - start);
    const double energy = std::sqrt (sumOfSquares / ((double) channels * requested));
    slice.energy = (float) energy;
    slice.crest = energy > 0.0 ? (float) ((double) peak / energy) : 0.0f;
    // Crossings per second, added over the channels: 200 in each of two channels within half a
    // second give 800.
    slice.density = sampleRate > 0.0 ? (float) ((double) crossings / (requested / sampleRate)) : 0.0f;
    // Crest is peak / energy, so this comes back to the peak, apart from rounding, and to 0 for
    // silence.
    slice.strength = slice.crest * slice.energy;

    // Unlike the values above, these come from the first channel and the opening samples of the
    // slice.
    const auto spectral = analyser.analyseRange (audio, start, end, sampleRate);
    slice.low = spectral.bandShares[0];
    slice.mid = spectral.bandShares[1] + spectral.bandShares[2];
    slice.high = spectral.bandShares[3];
    // Relative to the top band edge. The centroid also counts bins above that edge, so high sample
    // rates can give more than 1.
    slice.brightness = spectral.centroid / 20000.0f;
    return slice;
}
} // namespace

TransientDetector::TransientDetector()
    : fft (fftOrder),
      window (quimber::normalisedHannWindow (fftSize))
{
}

// A thread count set above 0 wins over the minimum share and is limited by maxExplicitWorkers and
// the number of items. Otherwise 600 frames at 256 per worker give two workers, provided there are
// two usable cores. The result is at least 1, so callers can divide by it.
int TransientDetector::workersFor (int64_t items, int64_t minimumItemsPerWorker) const
{
    if (items < 1)
        return 1;

    if (threadCount > 0)
        return (int) std::min<int64_t> (std::min (threadCount, maxExplicitWorkers), items);

    const int cores = juce::jlimit (1, maxAutomaticWorkers, quimber::usableCpuCount());
    return (int) juce::jlimit<int64_t> (1, cores, items / minimumItemsPerWorker);
}

// Takes the largest of the three worker counts. The number of slices is unknown before detection,
// so the frame count stands in for it.
int TransientDetector::threadsFor (int64_t numSamples) const
{
    const int64_t frames = numSamples < fftSize ? 0 : (numSamples - fftSize) / hopSize + 1;
    return std::max ({ workersFor (frames, minFramesPerWorker), workersFor (numSamples, minSamplesPerWorker),
                       workersFor (frames, minSlicesPerWorker) });
}

std::vector<float> TransientDetector::computeOnsetFunction (const juce::AudioBuffer<float>& audio)
{
    const int64_t numSamples = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || numSamples < fftSize)
        return {};

    // Counts the frames that fit whole; a shorter rest at the end gets no frame. A length of
    // fftSize + 2 * hopSize gives three.
    const int64_t frames = (numSamples - fftSize) / hopSize + 1;
    std::vector<float> flux;

    try
    {
        flux.resize ((size_t) frames);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    const int workers = workersFor (frames, minFramesPerWorker);
    std::atomic<bool> failed { false };

    // Every frame is compared with the one before it, so each share first recomputes the
    // spectrum of the frame just before its own: the values do not depend on the split.
    quimber::runWorkers (workers, [&] (int w)
    {
        // Neighbouring shares meet without gap or overlap because one's last is the next one's
        // first. Ten frames for three workers split into 0-2, 3-5 and 6-9.
        const int64_t first = frames * w / workers;
        const int64_t last = frames * (w + 1) / workers;

        try
        {
            // Built inside the try, since an exception must not leave the worker's function.
            FramePairTransform transform (fft);
            const std::vector<float> silence ((size_t) numBins, 0.0f);
            // The pointer survives the next request: frame first - 1 is either in the same pair as
            // first or the second frame of the pair before. Frame 0 is compared with silence, so
            // its value is the sum of its whole spectrum.
            const float* previous = first > 0 ? transform.spectrumOf (audio, window.data(), frames, first - 1) : silence.data();

            for (int64_t f = first; f < last; ++f)
            {
                const float* current = transform.spectrumOf (audio, window.data(), frames, f);
                flux[(size_t) f] = positiveDifferenceSum (current, previous);
                previous = current;
            }
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    });

    // One failed share leaves zeros in its part of the result, which would look like steady sound,
    // so everything is dropped.
    if (failed)
        return {};

    return flux;
}

std::vector<int64_t> TransientDetector::pickOnsets (const std::vector<float>& v, double sampleRate, float sensitivity) const
{
    const size_t count = v.size();
    // A peak needs a neighbour on both sides, which takes three frames.
    if (count < 3)
        return {};

    const float s = sanitisedSensitivity (sensitivity);
    // Zero sensitivity means one slice from the start, without looking for peaks.
    if (s <= 0.0f)
        return { 0 };

    float maximum = 0.0f;
    double sum = 0.0;
    for (float x : v)
    {
        if (x > maximum)
            maximum = x;
        sum += (double) x;
    }
    const float mean = (float) (sum / (double) count);

    std::vector<int64_t> candidates;

    if (s < 0.1f)
    {
        // At the lowest settings both the height and the number of peaks are limited. A
        // sensitivity of 0.05 asks for 0.75 of the maximum and keeps at most 1 + 2 = 3 peaks.
        const float threshold = (0.9f - 3.0f * s) * maximum;
        std::vector<size_t> peaks;
        // Both comparisons are strict, so a flat top of two equal frames is no peak. The first and
        // last frames cannot be chosen.
        for (size_t i = 1; i + 1 < count; ++i)
            if (v[i] > v[i - 1] && v[i] > v[i + 1] && v[i] > threshold)
                peaks.push_back (i);

        const size_t keep = std::min ((size_t) (1 + (int) (40.0f * s)), peaks.size());
        // Stable, so that equal peaks keep their order and the choice does not vary between runs.
        std::stable_sort (peaks.begin(), peaks.end(), [&v] (size_t a, size_t b) { return v[a] > v[b]; });
        peaks.resize (keep);
        // Back to time order, because the gap filter below walks forward and measures from the
        // last onset kept.
        std::sort (peaks.begin(), peaks.end());

        for (auto i : peaks)
            candidates.push_back ((int64_t) i * hopSize);
    }
    else
    {
        float peakFactor, meanFactor;
        if (s < 0.9f)
        {
            // The root makes the thresholds fall quickly at first and then more slowly. At 0.5, q
            // is 0.667, so a peak must exceed 0.117 of the maximum and 1.63 times the mean.
            const float q = std::sqrt ((s - 0.1f) / 0.9f);
            peakFactor = 0.25f - 0.2f * q;
            meanFactor = 3.5f - 2.8f * q;
        }
        else
        {
            // From 0.9 to 1 the factors fall in a straight line, from 0.08 to 0.03 of the maximum
            // and from 0.8 to 0.2 of the mean.
            const float r = (s - 0.9f) / 0.1f;
            peakFactor = 0.08f - 0.05f * r;
            meanFactor = 0.8f - 0.6f * r;
        }

        // The larger limit decides: the maximum rules when a few hits stand out, the mean when the
        // whole function is busy.
        const float threshold = std::max (peakFactor * maximum, meanFactor * mean);
        for (size_t i = 1; i + 1 < count; ++i)
            if (v[i] > v[i - 1] && v[i] > v[i + 1] && v[i] > threshold)
                candidates.push_back ((int64_t) i * hopSize);
    }

    // The smallest distance between onsets shrinks from about 100 ms to 10 ms as the sensitivity
    // rises; the pieces meet near 60, 40 and 25 ms. At 0.65 it is 32.5 ms, or 1560 samples at 48
    // kHz.
    float gapMs;
    if (s >= 0.8f)
        gapMs = 25.0f - 15.0f * (s - 0.8f) / 0.2f;
    else if (s >= 0.5f)
        gapMs = 40.0f - 15.0f * (s - 0.5f) / 0.3f;
    else if (s >= 0.3f)
        gapMs = 60.0f - 20.0f * (s - 0.3f) / 0.2f;
    else
        gapMs = 100.0f - 133.0f * s;
    gapMs = std::max (gapMs, 5.0f);

    const double gapSamples = (double) gapMs * (std::isfinite (sampleRate) ? sampleRate : 0.0) / 1000.0;
    const int64_t gap = samplesFrom (gapSamples);

    // The distance counts from the last onset kept, not from the last candidate, and the earlier
    // one wins even if it is weaker. With a gap of 1000, positions 512, 1024 and 1536 leave 512
    // and 1536.
    std::vector<int64_t> onsets;
    for (auto position : candidates)
        if (onsets.empty() || position - onsets.back() >= gap)
            onsets.push_back (position);

    return onsets;
}

Slice TransientDetector::analyseSlice (const juce::AudioBuffer<float>& audio, int64_t start, int64_t end, double sampleRate) const
{
    return analyseSliceWith (analyser, audio, start, end, sampleRate);
}

// Expects ascending onsets and returns them ascending. The first is kept whatever its strength, so
// the strongest are chosen for the other limit - 1 places.
std::vector<int64_t> TransientDetector::keepStrongestOnsets (const std::vector<int64_t>& onsets, const std::vector<float>& onsetFunction, size_t limit)
{
    if (onsets.size() <= limit)
        return onsets;
    if (limit == 0)
        return {};

    auto strength = [&onsetFunction] (int64_t position)
    {
        // The onset function has values at multiples of hopSize alone. A position between them, as
        // an attack start can be, counts as strength 0.
        if (position < 0 || position % hopSize != 0 || (size_t) (position / hopSize) >= onsetFunction.size())
            return 0.0f;
        const float v = onsetFunction[(size_t) (position / hopSize)];
        // NaN compares false with everything and would break the strict order that nth_element
        // requires, so it ranks below all numbers.
        return std::isnan (v) ? -std::numeric_limits<float>::infinity() : v;
    };

    std::vector<size_t> rest (onsets.size() - 1);
    std::iota (rest.begin(), rest.end(), size_t (1));

    // Strongest first; the earlier of equal ones wins, so the choice is a strict order.
    const auto stronger = [&] (size_t a, size_t b)
    {
        const float sa = strength (onsets[a]), sb = strength (onsets[b]);
        return sa > sb || (sa == sb && a < b);
    };
    // There are more onsets than the limit here, so this is less than rest.size() and the iterator
    // below points at an element. Five onsets with a limit of 3 choose two of the four in rest.
    const size_t keepOfRest = limit - 1;
    std::nth_element (rest.begin(), rest.begin() + (std::ptrdiff_t) keepOfRest, rest.end(), stronger);
    rest.resize (keepOfRest);
    // Sorting the indices restores time order.
    std::sort (rest.begin(), rest.end());

    std::vector<int64_t> kept;
    kept.reserve (limit);
    kept.push_back (onsets.front());
    for (auto i : rest)
        kept.push_back (onsets[i]);
    return kept;
}

std::vector<TransientDetector::SliceSpan> TransientDetector::cutAtOnsets (const std::vector<int64_t>& onsets, int64_t numSamples, double sampleRate)
{
    // Slices shorter than 10 ms are dropped, except the last, which is kept at any length. At 48
    // kHz that is 480 samples: onsets 0, 300 and 5000 in 10000 samples give 300-5000 with index 1
    // and 5000-10000 with index 2. The index is the onset's number, so it can skip values.
    const int64_t minimumLength = samplesFrom (sampleRate * 0.01);
    std::vector<SliceSpan> spans;
    spans.reserve (onsets.size());
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        const bool last = k + 1 == onsets.size();
        const int64_t end = last ? numSamples : onsets[k + 1];
        // The slice before still ends at this onset, so a short stretch belongs to no slice.
        if (end - onsets[k] < minimumLength && ! last)
            continue;
        spans.push_back ({ onsets[k], end, (int) k });
    }
    return spans;
}

namespace
{
// The character of the material, from about 10,000 samples per channel: its peak, whether it is
// dynamic (peak well above the RMS) and whether it is noisy (many zero crossings).
void measureMaterial (const juce::AudioBuffer<float>& audio, double sampleRate, TransientDetector::Analysis& result)
{
    const int64_t numSamples = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    // A step of 1 covers buffers under 20,000 samples; 480,000 samples are read at every 48th.
    const int64_t step = std::max<int64_t> (1, numSamples / 10000);
    int64_t crossings = 0;
    double sumOfSquares = 0.0;
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const float* in = audio.getReadPointer (c);
        float previous = 0.0f;
        for (int64_t i = 0; i < numSamples; i += step)
        {
            const float x = in[i];
            crossings += signChanged (previous, x) ? 1 : 0;
            previous = x;
            sumOfSquares += (double) x * (double) x;
            peak = std::max (peak, std::abs (x));
        }
    }
    // The caller has ruled out empty buffers, and the step is no larger than numSamples, so the
    // divisor is at least 1.
    const double rms = std::sqrt (sumOfSquares / (double) ((int64_t) channels * (numSamples / step)));
    const double crossingRate = (double) crossings / ((double) numSamples / sampleRate);
    result.peak = peak;
    // The peak is tested first, which also keeps a zero peak out of the division. A steady sine
    // has a ratio near 0.71 and is not dynamic.
    result.dynamic = peak > 0.1f && rms / (double) peak < 0.3;
    result.noisy = crossingRate > 50.0 && peak > 0.05f;
}

// Where the first attack starts: past leading silence (below 0.1 % of the loudest sample) and the
// quiet lead-in of the attack itself (below 2 % of its peak); 0 when that is within 0.5 ms.
int64_t firstAttackStart (const juce::AudioBuffer<float>& audio, float loudest, double sampleRate)
{
    const int64_t numSamples = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    auto magnitude = [&] (int64_t i)
    {
        float m = 0.0f;
        for (int c = 0; c < channels; ++c)
            m = std::max (m, std::abs (audio.getSample (c, (int) i)));
        return m;
    };

    const float silence = std::max (loudest * 0.001f, 1e-8f);
    // If no earlier sample is loud enough, the last one is taken, so the windows below start
    // inside the buffer.
    int64_t a = numSamples - 1;
    for (int64_t i = 0; i <= numSamples - 2; ++i)
    {
        if (magnitude (i) >= silence)
        {
            a = i;
            break;
        }
    }

    // The attack's peak is sought over at least fftSize samples, or 15 ms where that is longer, so
    // a louder hit later does not raise the threshold for the first one.
    const int64_t windowEnd = std::min (numSamples, a + std::max<int64_t> (TransientDetector::fftSize, samplesFrom (sampleRate * 0.015)));
    float attackPeak = 0.0f;
    for (int64_t i = a; i < windowEnd; ++i)
        attackPeak = std::max (attackPeak, magnitude (i));
    const float attackThreshold = std::max (attackPeak * 0.02f, silence * 0.1f);

    // Moves to the first sample that reaches the threshold. With an attack peak of 0.5 that is
    // 0.01, unless the silence term is higher.
    while (a < windowEnd - 1 && magnitude (a) < attackThreshold)
        ++a;

    // At 48 kHz the limit is 24 samples: a start at 20 becomes 0 and one at 30 stays.
    return a < samplesFrom (sampleRate * 0.0005) ? 0 : a;
}
} // namespace

float TransientDetector::loudestSample (const juce::AudioBuffer<float>& audio) const
{
    if (audio.hasBeenCleared())
        return 0.0f;

    const int64_t numSamples = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    const int workers = workersFor (numSamples, minSamplesPerWorker);
    // One element per worker, so no lock is needed and the maxima are joined at the end.
    std::vector<float> partial ((size_t) workers, 0.0f);
    quimber::runWorkers (workers, [&] (int w)
    {
        const int64_t from = numSamples * w / workers, to = numSamples * (w + 1) / workers;
        float m = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c) + from, (int) (to - from));
            // The lowest value is negated because the loudest sample may be a negative one: a
            // range of -0.8 to 0.5 gives 0.8.
            m = std::max ({ m, -range.getStart(), range.getEnd() });
        }
        partial[(size_t) w] = m;
    });
    return *std::max_element (partial.begin(), partial.end());
}

TransientDetector::Analysis TransientDetector::analyse (const juce::AudioBuffer<float>& audio, double sampleRate, bool guardAttack)
{
    const int64_t numSamples = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (numSamples < 1 || channels < 1 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    try
    {
        Analysis result;
        result.numSamples = numSamples;
        result.sampleRate = sampleRate;

        measureMaterial (audio, sampleRate, result);
        result.onsetFunction = computeOnsetFunction (audio);

        const float loudest = loudestSample (audio);
        // Written as a negated comparison so that a NaN also counts as silent.
        result.silent = ! ((double) loudest > 1e-8);

        // The attack start is found just when guardAttack is set, so onsetsAt should get the same
        // flag as this call.
        if (! result.silent && guardAttack)
            result.attackStart = firstAttackStart (audio, loudest, sampleRate);

        result.valid = true;
        return result;
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("Transient detection ran out of memory");
        return {};
    }
}

std::vector<int64_t> TransientDetector::onsetsAt (const Analysis& analysis, float sensitivity, bool guardAttack) const
{
    if (! analysis.valid)
        return {};

    try
    {
        float s = sanitisedSensitivity (sensitivity);
        // Quiet material gets more sensitivity; loud, noisy or even material gets less. With a
        // peak of 0.9, a request of 0.5 becomes 0.35, and 0.1 stays at 0.1 instead of 0.07. The
        // lower limits also lift a request of 0 in those cases, so it reaches pickOnsets as 0 just
        // for quiet material, or for dynamic material that is neither loud nor noisy.
        if (analysis.peak < 0.01f)
            s = std::min (1.0f, s * 1.5f);
        else if (analysis.peak > 0.8f || analysis.noisy)
            s = std::max (0.1f, s * 0.7f);
        else if (! analysis.dynamic)
            s = std::max (0.2f, s * 0.8f);

        auto onsets = pickOnsets (analysis.onsetFunction, analysis.sampleRate, s);

        if (! analysis.silent && guardAttack)
        {
            // No onset may follow the first attack closer than this: its own decay is no new hit.
            const int64_t start = analysis.attackStart;
            const int64_t guard = std::max<int64_t> (fftSize, samplesFrom (std::round (analysis.sampleRate * 0.02)));
            // Onsets before the attack go too, so the first slice starts at the attack itself. The
            // start is inserted after the removal, which would otherwise take it out as well.
            onsets.erase (std::remove_if (onsets.begin(), onsets.end(), [&] (int64_t o) { return o <= start + guard; }), onsets.end());
            onsets.insert (onsets.begin(), start);
        }

        // Silence becomes one slice over the whole buffer, whatever was picked.
        if (analysis.silent)
            onsets.assign (1, 0);

        // cutAtOnsets takes each onset's successor as its end, so the order must ascend and no
        // position may appear twice.
        std::sort (onsets.begin(), onsets.end());
        onsets.erase (std::unique (onsets.begin(), onsets.end()), onsets.end());

        return keepStrongestOnsets (onsets, analysis.onsetFunction, (size_t) quimber::maxSlicesPerSource);
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("Transient detection ran out of memory");
        return {};
    }
}

std::vector<Slice> TransientDetector::analyseSpans (const juce::AudioBuffer<float>& audio, const std::vector<SliceSpan>& spans,
                                                    double sampleRate, bool silent)
{
    try
    {
        // Each result goes to the place of its span, so the order does not depend on which worker
        // finishes first. An empty return means failure, unless spans was empty too.
        std::vector<Slice> slices (spans.size());
        const int workers = workersFor ((int64_t) spans.size(), minSlicesPerWorker);
        // Workers draw blocks of eight from this counter, so long slices do not hold up a fixed
        // share. With 20 spans the blocks are 0-7, 8-15 and 16-19; the next draw returns 24 and
        // ends the loop.
        std::atomic<size_t> next { 0 };
        std::atomic<bool> failed { false };
        constexpr size_t block = 8;

        quimber::runWorkers (workers, [&] (int w)
        {
            try
            {
                std::unique_ptr<SpectralAnalyzer> own;
                // Made within the try, because building the window and transform allocates.
                if (w != 0)
                    own = std::make_unique<SpectralAnalyzer>();
                const SpectralAnalyzer& spectral = w == 0 ? analyser : *own;

                for (;;)
                {
                    const size_t first = next.fetch_add (block);
                    if (first >= spans.size())
                        break;
                    const size_t last = std::min (spans.size(), first + block);
                    for (size_t i = first; i < last; ++i)
                    {
                        auto& slice = slices[i];
                        // The counter hands out every index once, so no two workers write the same
                        // slice.
                        slice = analyseSliceWith (spectral, audio, spans[i].start, spans[i].end, sampleRate);
                        slice.index = spans[i].index;
                        slice.rangeBoundary = silent;
                    }
                }
            }
            catch (const std::bad_alloc&)
            {
                failed = true;
            }
        });

        // Slices that were not reached would look like measured ones, so a single failure discards
        // all.
        if (failed)
            return {};

        return slices;
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("Transient detection ran out of memory");
        return {};
    }
}

std::vector<Slice> TransientDetector::detectSlices (const juce::AudioBuffer<float>& audio, double sampleRate, float sensitivity, bool guardAttack)
{
    const auto analysis = analyse (audio, sampleRate, guardAttack);
    if (! analysis.valid)
        return {};

    // Both steps get the same guard flag, and the length comes from the analysis, so the last
    // slice ends at the end of the buffer.
    const auto onsets = onsetsAt (analysis, sensitivity, guardAttack);
    return analyseSpans (audio, cutAtOnsets (onsets, analysis.numSamples, sampleRate), sampleRate, analysis.silent);
}
