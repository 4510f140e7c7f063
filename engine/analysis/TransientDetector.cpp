#include "engine/analysis/TransientDetector.h"
#include "engine/analysis/AnalysisWindow.h"
#include "engine/audio/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <thread>

namespace
{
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
    return (previous >= 0.0f) != (current >= 0.0f);
}

// A count of samples from a time in samples; absurd rates cannot overflow it.
int64_t samplesFrom (double samples) noexcept
{
    return (int64_t) juce::jlimit (0.0, 1.0e15, samples);
}

float sanitisedSensitivity (float s) noexcept
{
    return std::isfinite (s) ? juce::jlimit (0.0f, 1.0f, s) : 0.5f;
}

// Windowed mono mix of the frame at `position` into out[0..fftSize).
void windowedFrame (const juce::AudioBuffer<float>& audio, int64_t position, const float* window, float* out) noexcept
{
    constexpr int n = TransientDetector::fftSize;
    const int channels = audio.getNumChannels();

    const float* first = audio.getReadPointer (0) + position;
    std::copy (first, first + n, out);
    for (int c = 1; c < channels; ++c)
    {
        const float* in = audio.getReadPointer (c) + position;
        for (int j = 0; j < n; ++j)
            out[j] += in[j];
    }
    if (channels > 1)
    {
        const float divisor = (float) channels;
        for (int j = 0; j < n; ++j)
            out[j] /= divisor;
    }

    for (int j = 0; j < n; ++j)
        out[j] *= window[j];
}

// Magnitude spectra (bins 0..fftSize/2) of the frames 2p and 2p + 1 from one complex FFT of
// (frame 2p) + i (frame 2p + 1): the framework's real transform is a full complex FFT of a real
// frame, so this halves the cost of the onset function. Frames are always paired this way, so a
// frame's values never depend on how the work is split. A missing second frame counts as silence.
struct FramePairTransform
{
    using Complex = juce::dsp::Complex<float>;
    static constexpr int n = TransientDetector::fftSize;

    explicit FramePairTransform (const juce::dsp::FFT& fftToUse)
        : fft (fftToUse), frameA ((size_t) n), frameB ((size_t) n), in ((size_t) n), out ((size_t) n),
          magnitudes { std::vector<float> ((size_t) numBins), std::vector<float> ((size_t) numBins) }
    {
    }

    // Magnitudes of frame f, computing its pair when needed.
    const float* spectrumOf (const juce::AudioBuffer<float>& audio, const float* window,
                             int64_t frames, int64_t f)
    {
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
        if (2 * pair + 1 < frames)
            windowedFrame (audio, (2 * pair + 1) * TransientDetector::hopSize, window, frameB.data());
        else
            std::fill (frameB.begin(), frameB.end(), 0.0f);

        for (int j = 0; j < n; ++j)
            in[(size_t) j] = Complex (frameA[(size_t) j], frameB[(size_t) j]);
        fft.perform (in.data(), out.data(), false);

        // A[k] = (Z[k] + conj Z[n-k]) / 2, B[k] = (Z[k] - conj Z[n-k]) / 2i; magnitudes in double.
        for (int k = 0; k < numBins; ++k)
        {
            const Complex z = out[(size_t) k];
            const Complex w = out[(size_t) ((n - k) & (n - 1))];
            const double aRe = (double) z.real() + (double) w.real(), aIm = (double) z.imag() - (double) w.imag();
            const double bRe = (double) z.imag() + (double) w.imag(), bIm = (double) w.real() - (double) z.real();
            magnitudes[0][(size_t) k] = (float) (0.5 * std::sqrt (aRe * aRe + aIm * aIm));
            magnitudes[1][(size_t) k] = (float) (0.5 * std::sqrt (bRe * bRe + bIm * bIm));
        }
    }

    const juce::dsp::FFT& fft;
    std::vector<float> frameA, frameB;
    std::vector<Complex> in, out;
    std::vector<float> magnitudes[2];
    int64_t cachedPair = -1;
};

// Sign changes in x[0..n), the value before x[0] taken as 0. Counted in blocks so that the
// comparisons vectorise.
int64_t countSignChanges (const float* x, int64_t n) noexcept
{
    if (n <= 0)
        return 0;

    int64_t total = signChanged (0.0f, x[0]) ? 1 : 0;
    constexpr int64_t block = 1 << 16;
    for (int64_t b = 1; b < n; b += block)
    {
        const int64_t e = std::min (n, b + block);
        int count = 0;
        for (int64_t i = b; i < e; ++i)
            count += (x[i - 1] >= 0.0f) != (x[i] >= 0.0f) ? 1 : 0;
        total += count;
    }
    return total;
}

// Sum of squares of x[0..n) in double, in eight running sums combined in a fixed order.
double sumOfSquaresOf (const float* x, int64_t n) noexcept
{
    double lane[8] = {};
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l)
            lane[l] += (double) x[i + l] * (double) x[i + l];
    for (; i < n; ++i)
        lane[0] += (double) x[i] * (double) x[i];
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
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
    float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    for (; b < numBins; ++b)
        sum += std::max (0.0f, current[b] - previous[b]);
    return sum;
}

Slice analyseSliceWith (const SpectralAnalyzer& analyser, const juce::AudioBuffer<float>& audio,
                        int64_t start, int64_t end, double sampleRate)
{
    Slice slice;
    slice.start = start;
    slice.end = end;
    slice.length = end - start;

    const int64_t numSamples = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (end - start <= 0 || start >= numSamples || channels < 1)
        return slice;

    const int64_t from = std::max<int64_t> (0, start);
    const int64_t to = std::min (end, numSamples);

    int64_t crossings = 0;
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        const float* in = audio.getReadPointer (c);
        crossings += countSignChanges (in + from, to - from);
        sumOfSquares += sumOfSquaresOf (in + from, to - from);
        const auto range = juce::FloatVectorOperations::findMinAndMax (in + from, (int) (to - from));
        peak = std::max ({ peak, -range.getStart(), range.getEnd() });
    }

    const double requested = (double) (end - start);
    const double energy = std::sqrt (sumOfSquares / ((double) channels * requested));
    slice.energy = (float) energy;
    slice.crest = energy > 0.0 ? (float) ((double) peak / energy) : 0.0f;
    slice.density = sampleRate > 0.0 ? (float) ((double) crossings / (requested / sampleRate)) : 0.0f;
    slice.strength = slice.crest * slice.energy;

    const auto spectral = analyser.analyseRange (audio, start, end, sampleRate);
    slice.low = spectral.bandShares[0];
    slice.mid = spectral.bandShares[1] + spectral.bandShares[2];
    slice.high = spectral.bandShares[3];
    slice.brightness = spectral.centroid / 20000.0f;
    return slice;
}
} // namespace

TransientDetector::TransientDetector()
    : fft (fftOrder),
      window (quimber::normalisedHannWindow (fftSize))
{
}

int TransientDetector::workersFor (int64_t items, int64_t minimumItemsPerWorker) const
{
    if (items < 1)
        return 1;

    if (threadCount > 0)
        return (int) std::min<int64_t> (std::min (threadCount, maxExplicitWorkers), items);

    const int cores = juce::jlimit (1, maxAutomaticWorkers, (int) std::thread::hardware_concurrency());
    return (int) juce::jlimit<int64_t> (1, cores, items / minimumItemsPerWorker);
}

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
        const int64_t first = frames * w / workers;
        const int64_t last = frames * (w + 1) / workers;

        try
        {
            std::unique_ptr<juce::dsp::FFT> ownFft;
            if (w != 0)
                ownFft = std::make_unique<juce::dsp::FFT> (fftOrder);

            FramePairTransform transform (w == 0 ? fft : *ownFft);
            std::vector<float> previous ((size_t) numBins, 0.0f);

            if (first > 0)
            {
                const float* before = transform.spectrumOf (audio, window.data(), frames, first - 1);
                std::copy (before, before + numBins, previous.begin());
            }

            for (int64_t f = first; f < last; ++f)
            {
                const float* current = transform.spectrumOf (audio, window.data(), frames, f);
                flux[(size_t) f] = positiveDifferenceSum (current, previous.data());
                std::copy (current, current + numBins, previous.begin());
            }
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    });

    if (failed)
        return {};

    return flux;
}

std::vector<int64_t> TransientDetector::pickOnsets (const std::vector<float>& v, double sampleRate, float sensitivity) const
{
    const size_t count = v.size();
    if (count < 3)
        return {};

    const float s = sanitisedSensitivity (sensitivity);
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
        const float threshold = (0.9f - 3.0f * s) * maximum;
        std::vector<size_t> peaks;
        for (size_t i = 1; i + 1 < count; ++i)
            if (v[i] > v[i - 1] && v[i] > v[i + 1] && v[i] > threshold)
                peaks.push_back (i);

        const size_t keep = std::min ((size_t) (1 + (int) (40.0f * s)), peaks.size());
        // Stable, so that equal peaks keep their order and the choice does not vary between runs.
        std::stable_sort (peaks.begin(), peaks.end(), [&v] (size_t a, size_t b) { return v[a] > v[b]; });
        peaks.resize (keep);
        std::sort (peaks.begin(), peaks.end());

        for (auto i : peaks)
            candidates.push_back ((int64_t) i * hopSize);
    }
    else
    {
        float peakFactor, meanFactor;
        if (s < 0.9f)
        {
            const float q = std::sqrt ((s - 0.1f) / 0.9f);
            peakFactor = 0.25f - 0.2f * q;
            meanFactor = 3.5f - 2.8f * q;
        }
        else
        {
            const float r = (s - 0.9f) / 0.1f;
            peakFactor = 0.08f - 0.05f * r;
            meanFactor = 0.8f - 0.6f * r;
        }

        const float threshold = std::max (peakFactor * maximum, meanFactor * mean);
        for (size_t i = 1; i + 1 < count; ++i)
            if (v[i] > v[i - 1] && v[i] > v[i + 1] && v[i] > threshold)
                candidates.push_back ((int64_t) i * hopSize);
    }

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

std::vector<int64_t> TransientDetector::keepStrongestOnsets (const std::vector<int64_t>& onsets, const std::vector<float>& onsetFunction, size_t limit)
{
    if (onsets.size() <= limit)
        return onsets;
    if (limit == 0)
        return {};

    auto strength = [&onsetFunction] (int64_t position)
    {
        if (position < 0 || position % hopSize != 0 || (size_t) (position / hopSize) >= onsetFunction.size())
            return 0.0f;
        const float v = onsetFunction[(size_t) (position / hopSize)];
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
    const size_t keepOfRest = limit - 1;
    std::nth_element (rest.begin(), rest.begin() + (std::ptrdiff_t) keepOfRest, rest.end(), stronger);
    rest.resize (keepOfRest);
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

        // Character of the material from about 10,000 samples per channel.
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
        const double rms = std::sqrt (sumOfSquares / (double) ((int64_t) channels * (numSamples / step)));
        const double crossingRate = (double) crossings / ((double) numSamples / sampleRate);
        result.peak = peak;
        result.dynamic = peak > 0.1f && rms / (double) peak < 0.3;
        result.noisy = crossingRate > 50.0 && peak > 0.05f;

        result.onsetFunction = computeOnsetFunction (audio);

        // Largest absolute sample of the whole buffer.
        float loudest = 0.0f;
        if (! audio.hasBeenCleared())
        {
            const int workers = workersFor (numSamples, minSamplesPerWorker);
            std::vector<float> partial ((size_t) workers, 0.0f);
            quimber::runWorkers (workers, [&] (int w)
            {
                const int64_t from = numSamples * w / workers, to = numSamples * (w + 1) / workers;
                float m = 0.0f;
                for (int c = 0; c < channels; ++c)
                {
                    const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c) + from, (int) (to - from));
                    m = std::max ({ m, -range.getStart(), range.getEnd() });
                }
                partial[(size_t) w] = m;
            });
            loudest = *std::max_element (partial.begin(), partial.end());
        }

        result.silent = ! ((double) loudest > 1e-8);

        if (! result.silent && guardAttack)
        {
            auto magnitude = [&] (int64_t i)
            {
                float m = 0.0f;
                for (int c = 0; c < channels; ++c)
                    m = std::max (m, std::abs (audio.getSample (c, (int) i)));
                return m;
            };

            const float silence = std::max (loudest * 0.001f, 1e-8f);
            int64_t a = numSamples - 1;
            for (int64_t i = 0; i <= numSamples - 2; ++i)
            {
                if (magnitude (i) >= silence)
                {
                    a = i;
                    break;
                }
            }

            const int64_t windowEnd = std::min (numSamples, a + std::max<int64_t> (fftSize, samplesFrom (sampleRate * 0.015)));
            float attackPeak = 0.0f;
            for (int64_t i = a; i < windowEnd; ++i)
                attackPeak = std::max (attackPeak, magnitude (i));
            const float attackThreshold = std::max (attackPeak * 0.02f, silence * 0.1f);

            while (a < windowEnd - 1 && magnitude (a) < attackThreshold)
                ++a;

            result.attackStart = a < samplesFrom (sampleRate * 0.0005) ? 0 : a;
        }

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
            onsets.erase (std::remove_if (onsets.begin(), onsets.end(), [&] (int64_t o) { return o <= start + guard; }), onsets.end());
            onsets.insert (onsets.begin(), start);
        }

        if (analysis.silent)
            onsets.assign (1, 0);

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
        std::vector<Slice> slices (spans.size());
        const int workers = workersFor ((int64_t) spans.size(), minSlicesPerWorker);
        std::atomic<size_t> next { 0 };
        std::atomic<bool> failed { false };
        constexpr size_t block = 8;

        quimber::runWorkers (workers, [&] (int w)
        {
            try
            {
                std::unique_ptr<SpectralAnalyzer> own;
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

    const auto onsets = onsetsAt (analysis, sensitivity, guardAttack);
    return analyseSpans (audio, cutAtOnsets (onsets, analysis.numSamples, sampleRate), sampleRate, analysis.silent);
}
