/*
 * Reduces a stored WAV to 96 peak levels for its first 16 seconds at most, scaled so the loudest
 * is 1. Each bin is read, checked for non-finite samples and measured in turn, and the scaling
 * waits until all peaks are known. Unusable audio, a failed read or a failed allocation gives all
 * zeros.
 */
#include "engine/records/TakeOverview.h"

#include "engine/audio/AudioLimits.h"
#include "engine/audio/FiniteSamples.h"
#include "engine/audio/StoredWavReader.h"

#include <cmath>
#include <memory>
#include <new>

std::array<float, 96> computeTakeOverview (const juce::MemoryBlock& wavBytes)
{
    constexpr int numBins = 96;
    std::array<float, numBins> bins {};

    try
    {
        quimber::StoredWavReader reader (wavBytes);

        if (reader.getLength() <= 0 || ! quimber::isUsableSampleRate (reader.getSampleRate()) || reader.getNumChannels() < 1)
            return bins;

        const auto n = juce::jmin ((juce::int64) (reader.getSampleRate() * 16.0), (juce::int64) reader.getLength());
        const auto channels = juce::jmin (reader.getNumChannels(), 2);

        // Bins are read one at a time, so memory stays at one bin whatever the file says.
        const auto longestBin = (int) (n / numBins + 1);
        juce::AudioBuffer<float> buffer (channels, longestBin);
        float loudest = 0.0f;

        for (int i = 0; i < numBins; ++i)
        {
            const auto first = (juce::int64) i * n / numBins;
            // A bin holds at least one sample, so with fewer than 96 samples neighbouring bins
            // share some.
            const auto last = juce::jmin (juce::jmax (first + 1, (juce::int64) (i + 1) * n / numBins), n);

            if (first >= n)
                continue;

            const auto count = (int) (last - first);

            if (! reader.read (buffer, count, first))
                return {};

            float peak = 0.0f;
            bool finite = true;

            // Whole vectors at a time: the finite check first, then the extremes, whose larger
            // magnitude is the largest absolute value.
            for (int ch = 0; ch < channels && finite; ++ch)
            {
                const auto* data = buffer.getReadPointer (ch);
                finite = quimber::allFinite (data, count);

                if (finite)
                {
                    const auto range = juce::FloatVectorOperations::findMinAndMax (data, count);
                    peak = juce::jmax (peak, range.getEnd(), -range.getStart());
                }
            }

            // One non-finite sample in either channel zeroes the whole bin, which keeps NaN and
            // infinity out of loudest and so out of every other bin.
            bins[(std::size_t) i] = finite ? juce::jmin (peak, 1.0f) : 0.0f;
            loudest = juce::jmax (loudest, bins[(std::size_t) i]);
        }

        // Near-silent audio is left unscaled, which also avoids dividing by zero. Otherwise peaks
        // of 0.5 and 0.25 become 1 and 0.5.
        if (loudest > 1e-9f)
            for (auto& v : bins)
                v /= loudest;

        return bins;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
