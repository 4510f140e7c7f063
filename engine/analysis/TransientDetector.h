#pragma once

#include "engine/records/Slice.h"
#include "engine/analysis/RadixFourFft.h"
#include "engine/analysis/SpectralAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

// Cuts a buffer into slices at its transients (spectral-flux onsets) and describes each slice.
// Made for one detection call and used by one thread; the frames of the onset function and the
// slices' features are spread over worker threads of its own, with results that do not depend on
// how many there are. Never for the audio thread.
class TransientDetector
{
public:
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int hopSize = 512;

    TransientDetector();

    // Slices in ascending order of start; empty for an empty buffer or a bad rate.
    // sensitivity: 0..1 (0.5 by default; not finite counts as 0.5); guardAttack trims leading silence and
    // protects the first attack. At most quimber::maxSlicesPerSource slices: with more onsets the
    // weakest are dropped (keepStrongestOnsets), so the slices still cover the same stretch of audio.
    // It runs the three steps below; only the first does not depend on the sensitivity.
    std::vector<Slice> detectSlices (const juce::AudioBuffer<float>& audio, double sampleRate, float sensitivity, bool guardAttack);

    // Spectral flux of the mono mix, one value per hop (value i belongs to sample i x hopSize).
    // Frames 2p and 2p + 1 share one complex FFT; their magnitudes match the framework's real
    // transform of each frame to float rounding.
    std::vector<float> computeOnsetFunction (const juce::AudioBuffer<float>& audio);

    // Ascending onset positions in samples.
    std::vector<int64_t> pickOnsets (const std::vector<float>& onsetFunction, double sampleRate, float sensitivity) const;

    // Features of the range [start, end); a slice with all features 0 for an empty range.
    Slice analyseSlice (const juce::AudioBuffer<float>& audio, int64_t start, int64_t end, double sampleRate) const;

    // Where the slices of a sorted onset list lie: [onset, next onset), the last one up to numSamples.
    // A stretch shorter than 10 ms before the next onset makes no slice. index = the onset's ordinal.
    struct SliceSpan
    {
        int64_t start = 0, end = 0;
        int index = 0;
    };
    static std::vector<SliceSpan> cutAtOnsets (const std::vector<int64_t>& onsets, int64_t numSamples, double sampleRate);

    // What detection needs of a buffer whatever the sensitivity: the onset function, the character
    // of the material that adapts the sensitivity, silence, and the first attack (guardAttack only).
    struct Analysis
    {
        bool valid = false; // false for an empty buffer, a bad rate or when memory ran out
        int64_t numSamples = 0;
        double sampleRate = 0.0;
        std::vector<float> onsetFunction;
        float peak = 0.0f;
        bool dynamic = false, noisy = false, silent = true;
        int64_t attackStart = 0;
    };
    Analysis analyse (const juce::AudioBuffer<float>& audio, double sampleRate, bool guardAttack);

    // The onsets at a sensitivity (adapted to the material), guarded, at most maxSlicesPerSource;
    // guardAttack as given to analyse. Empty for an invalid analysis.
    std::vector<int64_t> onsetsAt (const Analysis& analysis, float sensitivity, bool guardAttack) const;

    // Slices of the spans with their features (rangeBoundary = silent); empty when memory runs out.
    std::vector<Slice> analyseSpans (const juce::AudioBuffer<float>& audio, const std::vector<SliceSpan>& spans,
                                     double sampleRate, bool silent);

    // When there are more onsets than `limit`, keeps the first one and the strongest others
    // (largest onset-function value, the earlier of equal ones), in ascending order.
    static std::vector<int64_t> keepStrongestOnsets (const std::vector<int64_t>& onsets, const std::vector<float>& onsetFunction, size_t limit);

    // Worker threads for one call; 0 (the default) picks by core count and buffer length.
    void setThreadCount (int count) noexcept { threadCount = juce::jmax (0, count); }
    int getThreadCount() const noexcept { return threadCount; }

    // The most threads one detection of a buffer this long runs at once.
    int threadsFor (int64_t numSamples) const;

private:
    int workersFor (int64_t items, int64_t minimumItemsPerWorker) const;

    // Largest absolute sample of the whole buffer, 0 for a cleared one.
    float loudestSample (const juce::AudioBuffer<float>& audio) const;

    SpectralAnalyzer analyser;
    RadixFourFft fft; // shared by the workers: it holds no state that a transform changes
    std::vector<float> window; // quimber::normalisedHannWindow
    int threadCount = 0;
};
