#include "engine/analysis/SpectralAnalyzer.h"
#include "engine/analysis/AnalysisWindow.h"

#include <algorithm>
#include <cmath>

// Only the framework's own FFT gives the same spectra, and so the same slices, on every platform.
#if JUCE_DSP_USE_INTEL_MKL || JUCE_DSP_USE_SHARED_FFTW || JUCE_DSP_USE_STATIC_FFTW \
    || _IPP_SEQUENTIAL_STATIC || _IPP_SEQUENTIAL_DYNAMIC || _IPP_PARALLEL_STATIC || _IPP_PARALLEL_DYNAMIC
 #error "Slicing must use the framework's fallback FFT: build without IPP, MKL or FFTW"
#endif

SpectralAnalyzer::SpectralAnalyzer()
    : fft (fftOrder),
      window (quimber::normalisedHannWindow (fftSize)),
      bandEdges { 20.0f, 250.0f, 2000.0f, 6000.0f, 20000.0f }
{
}

void SpectralAnalyzer::magnitudeSpectrum (const juce::dsp::FFT& fft, float* buffer, int bins) noexcept
{
    fft.performRealOnlyForwardTransform (buffer, true);
    for (int k = 0; k < bins; ++k)
    {
        const double re = buffer[2 * k], im = buffer[2 * k + 1];
        buffer[k] = (float) std::sqrt (re * re + im * im);
    }
}

std::vector<float> SpectralAnalyzer::computeMagnitudes (const juce::AudioBuffer<float>& audio, int64_t start, int64_t end) const
{
    constexpr int half = fftSize / 2;
    std::vector<float> buffer ((size_t) fftSize * 2, 0.0f);

    const int64_t numSamples = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || numSamples < 1)
        return std::vector<float> ((size_t) half, 0.0f);

    const int64_t s = std::clamp<int64_t> (start, 0, numSamples);
    const int64_t e = std::clamp<int64_t> (end, s, numSamples);
    const int64_t count = std::min<int64_t> (fftSize, e - s);
    const float* in = audio.getReadPointer (0);
    std::copy (in + s, in + s + count, buffer.begin());

    for (int i = 0; i < fftSize; ++i)
        buffer[(size_t) i] *= window[(size_t) i];
    magnitudeSpectrum (fft, buffer.data(), half);
    buffer.resize ((size_t) half);
    return buffer;
}

SpectralAnalyzer::Features SpectralAnalyzer::computeFeatures (const std::vector<float>& magnitudes, double sampleRate) const
{
    Features result;
    if (magnitudes.size() < 2 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return result;

    std::array<double, numBands> bandEnergy {};
    double weighted = 0.0, sum = 0.0;

    for (size_t k = 0; k < magnitudes.size(); ++k)
    {
        const double m = magnitudes[k];
        const double frequency = (double) k * sampleRate / (double) fftSize;

        for (int j = 0; j < numBands; ++j)
        {
            if (bandEdges[(size_t) j] <= frequency && frequency < bandEdges[(size_t) j + 1])
            {
                bandEnergy[(size_t) j] += m * m;
                break;
            }
        }

        weighted += frequency * m;
        sum += m;
    }

    double total = 0.0;
    for (auto e : bandEnergy)
        total += e;

    if (total > 0.0)
        for (int j = 0; j < numBands; ++j)
            result.bandShares[(size_t) j] = (float) (bandEnergy[(size_t) j] / total);

    if (sum > 0.0)
        result.centroid = (float) (weighted / sum);

    return result;
}

SpectralAnalyzer::Features SpectralAnalyzer::analyseRange (const juce::AudioBuffer<float>& audio, int64_t start, int64_t end, double sampleRate) const
{
    return computeFeatures (computeMagnitudes (audio, start, end), sampleRate);
}
