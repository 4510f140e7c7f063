/*
 * Answers repeated detection on one buffer from two kept results: the analysis, which does not
 * depend on the sensitivity, and the slices returned last. detect renews the analysis when keptFor
 * finds another source, picks onsets and cuts spans anew, then measures just the spans that
 * lastSlices does not hold. forget empties both together, so old slices are not matched against a
 * new source.
 */
#include "engine/analysis/SourceDetection.h"

#include <algorithm>
#include <new>

void SourceDetection::forget()
{
    buffer = nullptr;
    firstChannel = nullptr;
    channels = 0;
    analysis = {};
    lastSlices.clear();
}

bool SourceDetection::keptFor (const juce::AudioBuffer<float>& audio, double sampleRate) const noexcept
{
    // Comparing the first channel's address as well as the object catches a buffer whose storage
    // was replaced.
    return analysis.valid && buffer == &audio && channels == audio.getNumChannels() && channels > 0
           && firstChannel == audio.getReadPointer (0) && analysis.numSamples == audio.getNumSamples()
           && analysis.sampleRate == sampleRate;
}

std::vector<Slice> SourceDetection::detect (const juce::AudioBuffer<float>& audio, double sampleRate, float sensitivity)
{
    TransientDetector detector;

    if (! keptFor (audio, sampleRate))
    {
        forget();
        // The guard flag must match the one given to onsetsAt below, which reads the attack start
        // found here.
        analysis = detector.analyse (audio, sampleRate, true);
        if (! analysis.valid)
            return {};
        buffer = &audio;
        channels = audio.getNumChannels();
        firstChannel = audio.getReadPointer (0);
    }

    const auto spans = TransientDetector::cutAtOnsets (detector.onsetsAt (analysis, sensitivity, true),
                                                       analysis.numSamples, sampleRate);

    try
    {
        // A span cut before keeps its features; only the new ones are analysed.
        std::vector<Slice> slices (spans.size());
        std::vector<TransientDetector::SliceSpan> missing;
        std::vector<size_t> missingAt;
        for (size_t i = 0; i < spans.size(); ++i)
        {
            const auto& span = spans[i];
            // The binary search relies on ascending starts. The end must match too, because energy
            // and density are relative to the slice length.
            const auto known = std::lower_bound (lastSlices.begin(), lastSlices.end(), span.start,
                                                 [] (const Slice& s, int64_t start) { return s.start < start; });
            if (known != lastSlices.end() && known->start == span.start && known->end == span.end)
            {
                slices[i] = *known;
                // The index is the onset's number at this sensitivity, so it can change while the
                // features do not.
                slices[i].index = span.index;
                slices[i].rangeBoundary = analysis.silent;
            }
            else
            {
                missing.push_back (span);
                missingAt.push_back (i);
            }
        }

        if (! missing.empty())
        {
            const auto analysed = detector.analyseSpans (audio, missing, sampleRate, analysis.silent);
            // A different size means that analyseSpans failed; lastSlices still holds the earlier
            // result for this buffer.
            if (analysed.size() != missing.size())
                return {};
            for (size_t k = 0; k < missing.size(); ++k)
                slices[missingAt[k]] = analysed[k];
        }

        lastSlices = slices;
        return slices;
    }
    catch (const std::bad_alloc&)
    {
        lastSlices.clear();
        return {};
    }
}
