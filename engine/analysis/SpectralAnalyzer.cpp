/*
 * Measures how the sound at the start of a range is spread over frequency. analyseRange passes the
 * range through computeMagnitudes, which windows and transforms it, and hands the spectrum to
 * computeFeatures for band shares and centroid. The window and the transform are set up once in
 * the constructor and then just read.
 */
#include "engine/analysis/SpectralAnalyzer.h"
#include "engine/analysis/AnalysisWindow.h"

#include <algorithm>
#include <cmath>

SpectralAnalyzer::SpectralAnalyzer()
    : fft (fftOrder),
      window (quimber::normalisedHannWindow (fftSize)),
      bandEdges { 20.0f, 250.0f, 2000.0f, 6000.0f, 20000.0f }
{
}

std::vector<float> SpectralAnalyzer::magnitudeSpectrum (const RadixFourFft& fft, const float* frame, int bins)
{
    const auto n = (size_t) fft.getSize();
    std::vector<float> zeros (n, 0.0f), re (n), im (n);
    fft.forward (frame, zeros.data(), re.data(), im.data());

    std::vector<float> magnitudes ((size_t) bins);
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = (float) std::sqrt ((double) re[k] * (double) re[k] + (double) im[k] * (double) im[k]);
    return magnitudes;
}

std::vector<float> SpectralAnalyzer::computeMagnitudes (const juce::AudioBuffer<float>& audio, int64_t start, int64_t end) const
{
    // Bins 0 to 511 are returned, and an empty buffer gives as many zeros, so callers see one
    // length.
    constexpr int half = fftSize / 2;
    std::vector<float> buffer ((size_t) fftSize, 0.0f);

    const int64_t numSamples = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || numSamples < 1)
        return std::vector<float> ((size_t) half, 0.0f);

    // The end is clamped against the clamped start, so a reversed range copies nothing and yields
    // a zero spectrum.
    const int64_t s = std::clamp<int64_t> (start, 0, numSamples);
    const int64_t e = std::clamp<int64_t> (end, s, numSamples);
    const int64_t count = std::min<int64_t> (fftSize, e - s);
    const float* in = audio.getReadPointer (0);
    std::copy (in + s, in + s + count, buffer.begin());

    for (int i = 0; i < fftSize; ++i)
        buffer[(size_t) i] *= window[(size_t) i];
    return magnitudeSpectrum (fft, buffer.data(), half);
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
        // The bin width assumes magnitudes from a transform of fftSize. At 48 kHz it is 46.875 Hz:
        // bin 5 (234.4 Hz) falls in the first band and bin 6 (281.25 Hz) in the second.
        const double frequency = (double) k * sampleRate / (double) fftSize;

        for (int j = 0; j < numBands; ++j)
        {
            if (bandEdges[(size_t) j] <= frequency && frequency < bandEdges[(size_t) j + 1])
            {
                bandEnergy[(size_t) j] += m * m;
                break;
            }
        }

        // The centroid weighs plain magnitude, the bands its square. Bins outside the bands, such
        // as bin 0, still count here.
        weighted += frequency * m;
        sum += m;
    }

    double total = 0.0;
    for (auto e : bandEnergy)
        total += e;

    // Silence would divide zero by zero, so the shares and the centroid keep their zeros.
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
