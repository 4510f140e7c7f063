/*
 * Reduces audio to one peak magnitude per block and from there to one value per pixel column. The
 * block length is chosen first and must be the same when counting blocks and when filling the
 * cache, which is done in parallel. Overview and detail columns then take the largest value of
 * their span of the cache, while spans of samples are measured on the buffer itself. For a
 * non-empty source a column's span holds at least one element, even when pixels outnumber peaks.
 */
#include "views/waveform/WaveformPeaks.h"

#include "engine/audio/WorkerThreads.h"

#include <algorithm>
#include <cmath>

namespace waveform
{
namespace
{
// Below this many samples a second thread costs more than it saves.
constexpr std::int64_t minSamplesPerWorker = 1 << 20;
constexpr int maxWorkers = 8;

std::int64_t clampSpanEnd (double value, std::int64_t low, std::int64_t high) noexcept
{
    // Limits are checked before the cast, since converting NaN or an out-of-range double to an
    // integer is undefined.
    if (! (value > (double) low))
        return low;
    if (value >= (double) high)
        return high;
    // Rounding up includes a partly covered element: an end of 4.2 becomes 5, so index 4 still
    // counts.
    return std::max (low, std::min (high, (std::int64_t) std::ceil (value)));
}

std::int64_t clampIndex (double value, std::int64_t count) noexcept
{
    if (! (value > 0.0))
        return 0;
    // Needs a count of at least 1, otherwise the result would be -1; both callers return early on
    // an empty source.
    if (value >= (double) (count - 1))
        return count - 1;
    return (std::int64_t) value;
}
} // namespace

int samplesPerPeakFor (std::int64_t sourceSamples) noexcept
{
    if (sourceSamples <= maxPeakCount)
        return 1;
    // Rounds up, as rounding down would exceed the limit: 131073 samples give blocks of 2 and
    // 65537 peaks.
    return (int) ((sourceSamples + maxPeakCount - 1) / maxPeakCount);
}

std::int64_t peakCountFor (std::int64_t sourceSamples, int samplesPerPeak) noexcept
{
    if (sourceSamples <= 0 || samplesPerPeak <= 0)
        return 0;
    return (sourceSamples + samplesPerPeak - 1) / samplesPerPeak;
}

std::vector<float> buildPeakCache (const juce::AudioBuffer<float>& buffer, int samplesPerPeak)
{
    const std::int64_t samples = buffer.getNumSamples();
    const auto count = peakCountFor (samples, samplesPerPeak);
    std::vector<float> peaks ((size_t) count, 0.0f);

    // The peaks are already zero here. An empty count must also leave before the worker
    // calculation, where it would make the upper limit of the clamp 0, below its lower limit 1.
    if (count == 0 || buffer.hasBeenCleared())
        return peaks;

    const int channels = buffer.getNumChannels();
    const int cores = quimber::usableCpuCount();
    // The work is counted over all channels: 10,000,000 stereo frames would give 19 workers before
    // the caps. Capping at count leaves each worker at least one block.
    const int workers = (int) std::clamp<std::int64_t> (samples * channels / minSamplesPerWorker, 1,
                                                         std::min ({ cores, maxWorkers, (int) count }));

    quimber::runWorkers (workers, [&] (int w)
    {
        // Each range ends where the next begins, so no two workers write the same peak and no lock
        // is needed: 10 peaks over 3 workers split into 0..3, 3..6 and 6..10. The locals are
        // captured by reference, so runWorkers has to finish all calls before it returns.
        const auto firstPeak = count * w / workers, endPeak = count * (w + 1) / workers;

        for (auto p = firstPeak; p < endPeak; ++p)
        {
            const auto start = p * samplesPerPeak;
            // The last block may be short; reading its full length would run past the buffer.
            const auto length = (int) std::min<std::int64_t> (samplesPerPeak, samples - start);
            float peak = 0.0f;

            for (int c = 0; c < channels; ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, (int) start), length);
                // Taking both ends keeps a negative swing: a block from -0.9 to 0.4 peaks at 0.9.
                peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
            }

            peaks[(size_t) p] = peak;
        }
    });

    return peaks;
}

Span overviewColumnSpan (std::int64_t column, std::int64_t columns, std::int64_t peakCount) noexcept
{
    if (columns < 1 || peakCount < 1)
        return {};

    // Multiplying before dividing spreads the remainder: 10 peaks over 3 columns give 0..3, 3..6
    // and 6..10. With 2 peaks over 4 columns, neighbours share a peak instead of coming out empty.
    const auto first = column * peakCount / columns;
    const auto next = (column + 1) * peakCount / columns;
    return { first, std::max (first + 1, next) };
}

std::vector<float> buildOverviewColumns (const std::vector<float>& peaks, int columns)
{
    if (columns < 1 || peaks.empty())
        return {};

    std::vector<float> result ((size_t) columns, 0.0f);
    const auto count = (std::int64_t) peaks.size();

    for (int i = 0; i < columns; ++i)
        result[(size_t) i] = largestPeak (peaks, overviewColumnSpan (i, columns, count));

    return result;
}

Span peakSpanForColumn (int column, double peaksPerPixel, double firstPeak, std::int64_t peakCount) noexcept
{
    if (peakCount < 1)
        return {};

    // Column 2 at 1.5 peaks per pixel from peak 10 covers 13 up to ceil (14.5) = 15. The next
    // column starts at 14, so a peak on the border shows in both. Columns beyond the data repeat
    // the last peak.
    const auto c = clampIndex ((double) column * peaksPerPixel + firstPeak, peakCount);
    return { c, clampSpanEnd ((double) (column + 1) * peaksPerPixel + firstPeak, c + 1, peakCount) };
}

Span sampleSpanForColumn (int column, double samplesPerPixel, double firstSample, std::int64_t sampleCount) noexcept
{
    if (sampleCount < 1)
        return {};

    const auto k = clampIndex (std::floor (samplesPerPixel * (double) column + firstSample), sampleCount);
    return { k, clampSpanEnd ((double) (column + 1) * samplesPerPixel + firstSample, k + 1, sampleCount) };
}

float largestPeak (const std::vector<float>& peaks, Span span) noexcept
{
    const auto first = std::max<std::int64_t> (span.first, 0);
    const auto end = std::min<std::int64_t> (span.end, (std::int64_t) peaks.size());
    float peak = 0.0f;

    for (auto i = first; i < end; ++i)
        peak = std::max (peak, peaks[(size_t) i]);

    return peak;
}

float largestMagnitude (const juce::AudioBuffer<float>& buffer, Span span) noexcept
{
    const auto first = std::max<std::int64_t> (span.first, 0);
    const auto end = std::min<std::int64_t> (span.end, buffer.getNumSamples());

    // Also keeps getReadPointer from being asked for a start beyond the buffer.
    if (end <= first || buffer.hasBeenCleared())
        return 0.0f;

    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, (int) first), (int) (end - first));
        peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
    }

    return peak;
}
} // namespace waveform
