#pragma once

#include "engine/analysis/TransientDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Whole-buffer detection of one source (first attack guarded) at whatever sensitivity is asked
// for next. The onset function and the rest of the detector's analysis do not depend on the
// sensitivity: they are computed once per buffer, and the features of every slice whose span is
// unchanged come from the last result. The slices are exactly those of
// TransientDetector::detectSlices (audio, rate, sensitivity, true). One thread at a time.
class SourceDetection
{
public:
    // The slices of the buffer at this sensitivity. What is kept belongs to this buffer, its size
    // and rate; after the samples change in place, call forget first.
    std::vector<Slice> detect (const juce::AudioBuffer<float>& audio, double sampleRate, float sensitivity);

    // Drops what is kept (a new, converted or cleared source).
    void forget();

private:
    bool keptFor (const juce::AudioBuffer<float>& audio, double sampleRate) const noexcept;

    const juce::AudioBuffer<float>* buffer = nullptr;
    const float* firstChannel = nullptr;
    int channels = 0;
    TransientDetector::Analysis analysis;
    std::vector<Slice> lastSlices; // ascending starts, each start once
};
