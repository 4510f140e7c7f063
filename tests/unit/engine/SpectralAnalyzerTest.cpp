/*
 * Feeds signals with known spectra to the analyser and checks band shares, centroid and raw
 * magnitudes against values worked out by hand or by JUCE. Analysis uses one frame of 1,024
 * samples from the start of a range: samples become 512 magnitudes, and these become four band
 * shares and a centroid in Hz. Some tests go through TransientDetector, which reports three bands
 * and a scaled brightness, while others hand magnitudes straight to computeFeatures to place
 * energy in an exact bin.
 */
#include <gtest/gtest.h>

#include "engine/analysis/SpectralAnalyzer.h"
#include "engine/analysis/TransientDetector.h"

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
const double twoPi = juce::MathConstants<double>::twoPi;

// Sum of sines of equal amplitude, the same on every channel unless perChannel gives one per channel.
juce::AudioBuffer<float> sines (int channels, int frames, std::vector<std::vector<double>> perChannel)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
    {
        // A channel beyond the last list reuses that list, so one entry serves any channel count.
        // An empty perChannel would give index -1, so at least one list is required.
        const auto& freqs = perChannel[(size_t) std::min (c, (int) perChannel.size() - 1)];
        for (int i = 0; i < frames; ++i)
        {
            double x = 0.0;
            for (double f : freqs)
                x += 0.3 * std::sin (twoPi * f * i / rate);
            b.setSample (c, i, (float) x);
        }
    }
    return b;
}

struct SpectrumCase
{
    const char* name;
    int channels;
    std::vector<std::vector<double>> freqs;
    float low, mid, high, brightness;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SpectrumCase; without it a failure would print raw bytes.
void PrintTo (const SpectrumCase& c, std::ostream* os) { *os << c.name; }

class SpectralAnalyzerBands : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P (SpectralAnalyzerBands, ShareAndBrightnessFollowTheFirstChannel)
{
    const auto& c = GetParam();
    const auto audio = sines (c.channels, 8192, c.freqs);
    TransientDetector detector;
    const auto slice = detector.analyseSlice (audio, 0, audio.getNumSamples(), rate);

    EXPECT_NEAR (slice.low, c.low, 0.02f);
    EXPECT_NEAR (slice.mid, c.mid, 0.02f);
    EXPECT_NEAR (slice.high, c.high, 0.02f);
    // The tolerance is relative because the expected values range from 0.005 to 0.5. Bins lie
    // about 43 Hz apart, so a sine between two bins is not measured exactly.
    EXPECT_NEAR (slice.brightness, c.brightness, c.brightness * 0.08f);
    EXPECT_NEAR (slice.low + slice.mid + slice.high, 1.0f, 1e-5f);
}

// Brightness is the mean frequency divided by 20,000: for the three equal sines (100 + 1000 +
// 10000) / 3 is 3700 Hz, which gives 0.185. Both 1 kHz and 4 kHz count as mid. The name becomes
// part of the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (SpectralAnalyzer, SpectralAnalyzerBands, ::testing::Values (
    SpectrumCase { "sine100", 1, { { 100.0 } }, 1.0f, 0.0f, 0.0f, 100.0f / 20000.0f },
    SpectrumCase { "sine1k", 1, { { 1000.0 } }, 0.0f, 1.0f, 0.0f, 1000.0f / 20000.0f },
    SpectrumCase { "sine4k", 1, { { 4000.0 } }, 0.0f, 1.0f, 0.0f, 4000.0f / 20000.0f },
    SpectrumCase { "sine10k", 1, { { 10000.0 } }, 0.0f, 0.0f, 1.0f, 10000.0f / 20000.0f },
    SpectrumCase { "threeBands", 1, { { 100.0, 1000.0, 10000.0 } }, 1.0f / 3, 1.0f / 3, 1.0f / 3, 11100.0f / 3 / 20000.0f },
    // Only the first channel is analysed.
    SpectrumCase { "secondChannelIgnored", 2, { { 100.0 }, { 10000.0 } }, 1.0f, 0.0f, 0.0f, 100.0f / 20000.0f }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST (SpectralAnalyzer, OnlyTheFirst1024SamplesOfARangeCount)
{
    // 100 Hz for the first 1,024 samples of the range, 10 kHz after them.
    const int start = 3000;
    juce::AudioBuffer<float> audio (1, 20000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // Samples 3000 to 4023 carry the low tone and the other 15,976 of the range the high one,
        // so an analysis reading past the first frame would soon fill band 3, which starts at 6
        // kHz.
        const double f = (i >= start && i < start + 1024) ? 100.0 : 10000.0;
        audio.setSample (0, i, (float) (0.5 * std::sin (twoPi * f * i / rate)));
    }

    SpectralAnalyzer analyser;
    const auto features = analyser.analyseRange (audio, start, 20000, rate);
    EXPECT_GT (features.bandShares[0], 0.95f);
    EXPECT_LT (features.bandShares[3], 0.01f);
}

TEST (SpectralAnalyzer, MagnitudesOfARangeNearTheEndAreZeroPadded)
{
    // With every sample at 1, bin 0 is simply the sum of the window weights that fall on real
    // samples, which the test can add up itself.
    juce::AudioBuffer<float> audio (1, 1100);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 1.0f);

    SpectralAnalyzer analyser;
    // 100 samples remain after 1,000: bin 0 is their windowed sum, far below a full frame's.
    const auto tail = analyser.computeMagnitudes (audio, 1000, 5000);
    const auto full = analyser.computeMagnitudes (audio, 0, 5000);
    ASSERT_EQ (tail.size(), 512u);
    ASSERT_EQ (full.size(), 512u);

    juce::dsp::WindowingFunction<float> window (1024, juce::dsp::WindowingFunction<float>::hann, true);
    // Applying the window to ones leaves its weights in w. The tail covers only the first 100,
    // where a Hann window is still rising from zero.
    std::vector<float> w (1024, 1.0f);
    window.multiplyWithWindowingTable (w.data(), w.size());
    double expectedTail = 0.0, expectedFull = 0.0;
    for (int i = 0; i < 1024; ++i)
    {
        expectedFull += w[(size_t) i];
        if (i < 100)
            expectedTail += w[(size_t) i];
    }
    EXPECT_NEAR (full[0], expectedFull, expectedFull * 1e-5);
    EXPECT_NEAR (tail[0], expectedTail, expectedTail * 1e-4 + 1e-6);

    // Ranges outside the buffer or without channels give zeros.
    for (const auto& m : { analyser.computeMagnitudes (audio, 1100, 2000), analyser.computeMagnitudes (juce::AudioBuffer<float>(), 0, 10) })
    {
        ASSERT_EQ (m.size(), 512u);
        for (float v : m)
            EXPECT_EQ (v, 0.0f);
    }
}

TEST (SpectralAnalyzer, MagnitudesMatchTheFrameworkFrequencyOnlyTransform)
{
    juce::dsp::FFT fft (10);
    // Order 10 means 2^10 = 1,024 points. JUCE transforms in place and needs twice that many
    // floats, while the other transform only reads its 1,024 samples. Neither side applies a
    // window.
    std::vector<float> frame (1024), theirs (2048);
    uint32_t state = 99;
    for (int i = 0; i < 1024; ++i)
    {
        state = state * 1664525u + 1013904223u;
        frame[(size_t) i] = theirs[(size_t) i] = (float) (int32_t) state / 2147483648.0f;
    }
    const auto ours = SpectralAnalyzer::magnitudeSpectrum (RadixFourFft (10), frame.data(), 513);
    fft.performFrequencyOnlyForwardTransform (theirs.data(), true);
    ASSERT_EQ (ours.size(), 513u);
    for (int k = 0; k <= 512; ++k)
        EXPECT_NEAR (ours[(size_t) k], theirs[(size_t) k], std::abs (theirs[(size_t) k]) * 1e-6f) << "bin " << k;
}

struct BandEdgeCase
{
    const char* name;
    double rate;   // bin 1 lies at rate / 1024 Hz
    int band;      // -1: in no band
};

void PrintTo (const BandEdgeCase& c, std::ostream* os) { *os << c.name; }

class SpectralAnalyzerEdges : public ::testing::TestWithParam<BandEdgeCase> {};

TEST_P (SpectralAnalyzerEdges, ABinBelongsToTheBandWhoseLowerEdgeItReaches)
{
    const auto& c = GetParam();
    SpectralAnalyzer analyser;
    // Only bin 1 holds energy, so its band gets a share of exactly 1. Its frequency is rate / 1024
    // even though just two magnitudes are passed: a rate of 20 * 1024 puts it at 20 Hz, on the
    // edge of band 0. Band -1 matches no j, so all shares must be 0.
    const auto features = analyser.computeFeatures ({ 0.0f, 2.0f }, c.rate);
    for (int j = 0; j < SpectralAnalyzer::numBands; ++j)
        EXPECT_EQ (features.bandShares[(size_t) j], j == c.band ? 1.0f : 0.0f) << "band " << j;
    // The centroid also counts bins outside the bands: at 19 Hz the shares are all zero, yet the
    // centroid is still 19.
    EXPECT_FLOAT_EQ (features.centroid, (float) (c.rate / 1024.0));
}

INSTANTIATE_TEST_SUITE_P (SpectralAnalyzer, SpectralAnalyzerEdges, ::testing::Values (
    BandEdgeCase { "below20", 19.0 * 1024, -1 },
    BandEdgeCase { "at20", 20.0 * 1024, 0 },
    BandEdgeCase { "at250", 250.0 * 1024, 1 },
    BandEdgeCase { "at2000", 2000.0 * 1024, 2 },
    BandEdgeCase { "at6000", 6000.0 * 1024, 3 },
    BandEdgeCase { "justBelow20000", 19999.0 * 1024, 3 },
    BandEdgeCase { "at20000", 20000.0 * 1024, -1 }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST (SpectralAnalyzer, DegenerateInputGivesZeros)
{
    SpectralAnalyzer analyser;
    // Each case would otherwise lead to a division by zero or a NaN. Silence has a valid length
    // and rate, so only its zero sum sets it apart, and a NaN rate slips through a plain test for
    // zero or less.
    const std::vector<std::pair<std::vector<float>, double>> cases {
        { { 1.0f }, rate },                                   // fewer than two bins
        { { 0.0f, 1.0f }, 0.0 },                              // no rate
        { { 0.0f, 1.0f }, std::numeric_limits<double>::quiet_NaN() },
        { std::vector<float> (512, 0.0f), rate },             // silence
    };
    for (const auto& [magnitudes, r] : cases)
    {
        const auto f = analyser.computeFeatures (magnitudes, r);
        for (float share : f.bandShares)
            EXPECT_EQ (share, 0.0f);
        EXPECT_EQ (f.centroid, 0.0f);
    }
}
} // namespace
