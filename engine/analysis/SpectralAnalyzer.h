#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "engine/analysis/RadixFourFft.h"

#include <array>
#include <cstdint>
#include <vector>

// Band shares and spectral centroid of the first 1,024 samples of a slice. Nothing changes an
// analyser after construction, so one serves any number of threads at once.
class SpectralAnalyzer
{
public:
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 4;

    struct Features
    {
        std::array<float, numBands> bandShares {}; // 20-250, 250-2k, 2k-6k, 6k-20k Hz; sum 1 or all 0
        float centroid = 0.0f;                     // Hz
    };

    SpectralAnalyzer();

    // Magnitude spectrum (bins 0..fftSize/2-1) of the first channel's samples [start, min (end, start + fftSize)),
    // windowed and zero-padded; range clamped to the buffer.
    std::vector<float> computeMagnitudes (const juce::AudioBuffer<float>& audio, int64_t start, int64_t end) const;

    Features computeFeatures (const std::vector<float>& magnitudes, double sampleRate) const;

    Features analyseRange (const juce::AudioBuffer<float>& audio, int64_t start, int64_t end, double sampleRate) const;

    const std::vector<float>& getBandEdges() const noexcept { return bandEdges; }

    // Magnitudes of bins 0..bins-1 of the forward transform of a real frame of fft.getSize() samples:
    // sqrt (re^2 + im^2) taken in double, the same values as the framework's frequency-only transform
    // gives with glibc, and the same on every platform's library.
    static std::vector<float> magnitudeSpectrum (const RadixFourFft& fft, const float* frame, int bins);

private:
    RadixFourFft fft;
    std::vector<float> window; // quimber::normalisedHannWindow
    std::vector<float> bandEdges;
};
