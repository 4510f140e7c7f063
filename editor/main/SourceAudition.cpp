/*
 * Cuts the selected part of a source into a new buffer, with gain and short fades applied, and
 * leaves the source untouched. selectionSpan turns the fractions into sample positions and
 * fadeLength sizes the ramps.
 */
#include "editor/main/SourceAudition.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace sourceaudition
{
namespace
{
std::int64_t positionOf (std::int64_t numSamples, double fraction, double fallback) noexcept
{
    // NaN and infinity take the fallback, so two unusable bounds select the whole source.
    const double f = std::isfinite (fraction) ? std::clamp (fraction, 0.0, 1.0) : fallback;
    return (std::int64_t) std::llround ((double) numSamples * f);
}
} // namespace

Span selectionSpan (std::int64_t numSamples, double rangeStart, double rangeEnd) noexcept
{
    if (numSamples < 1)
        return {};
    const auto start = std::clamp<std::int64_t> (positionOf (numSamples, rangeStart, 0.0), 0, numSamples - 1);
    // Keeps at least one sample: with 100 samples, a range of 0.5 to 0.2 becomes 50 to 51.
    const auto end = std::clamp<std::int64_t> (positionOf (numSamples, rangeEnd, 1.0), start + 1, numSamples);
    return { start, end };
}

int fadeLength (double sampleRate, int length) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || length < 2)
        return 0;
    const double samples = std::min (sampleRate * 0.003, (double) length);
    // Half the length at most, so the fades never overlap: 44100 Hz gives 132 samples, but a
    // 100-sample cut gets 50.
    return std::min ((int) samples, length / 2);
}

juce::AudioBuffer<float> makeBuffer (const juce::AudioBuffer<float>& source, const SourceSelection& selection,
                                     double sampleRate)
{
    const int channels = source.getNumChannels();
    const auto span = selectionSpan (source.getNumSamples(), selection.rangeStart, selection.rangeEnd);
    const auto length = (int) (span.end - span.start);
    if (channels < 1 || length < 1)
        return {};

    juce::AudioBuffer<float> audio;
    try
    {
        audio.setSize (channels, length);
    }
    catch (const std::bad_alloc&)
    {
        // Too little memory gives an empty buffer, the same result as an empty source.
        return {};
    }

    for (int c = 0; c < channels; ++c)
        audio.copyFrom (c, 0, source, c, (int) span.start, length);

    audio.applyGain (selection.gain);

    const int fade = fadeLength (sampleRate, length);
    if (fade > 0)
    {
        audio.applyGainRamp (0, fade, 0.0f, 1.0f);
        audio.applyGainRamp (length - fade, fade, 1.0f, 0.0f);
    }
    return audio;
}
} // namespace sourceaudition
