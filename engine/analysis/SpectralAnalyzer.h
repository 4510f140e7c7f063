#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

// Band shares and spectral centroid of the first 1,024 samples of a slice.
// One analyser belongs to one thread at a time: the framework's fallback FFT serialises
// every call on an instance behind a spin lock, so parallel callers each make their own.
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

    // Forward real FFT of buffer[0..size) (buffer holds 2 x size floats), then the magnitudes of bins
    // 0..bins-1 in buffer[0..bins). The magnitude is sqrt (re^2 + im^2) taken in double: the same
    // values as the framework's frequency-only transform gives with glibc, and the same on every
    // platform's library.
    static void magnitudeSpectrum (const juce::dsp::FFT& fft, float* buffer, int bins) noexcept;

private:
    juce::dsp::FFT fft;
    std::vector<float> window; // quimber::normalisedHannWindow
    std::vector<float> bandEdges;
};
