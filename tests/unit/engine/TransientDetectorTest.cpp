#include <gtest/gtest.h>

#include "engine/analysis/TransientDetector.h"

#include <cmath>
#include <set>

namespace
{
constexpr double rate = 44100.0;
constexpr int hop = TransientDetector::hopSize;

// A thump: a positive pulse that jumps to `amplitude` and decays over 10 ms (no sign changes).
void addThump (juce::AudioBuffer<float>& b, int at, float amplitude, double sampleRate = rate)
{
    const int length = (int) (sampleRate * 0.1);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int j = 0; j < length && at + j < b.getNumSamples(); ++j)
            b.addSample (c, at + j, amplitude * (float) std::exp (-j / (sampleRate * 0.01)));
}

juce::AudioBuffer<float> thumps (int channels, int frames, const std::vector<int>& positions, float amplitude)
{
    juce::AudioBuffer<float> b (channels, frames);
    b.clear();
    for (int p : positions)
        addThump (b, p, amplitude);
    return b;
}

std::vector<int> every (int first, int spacing, int frames)
{
    std::vector<int> positions;
    for (int p = first; p < frames; p += spacing)
        positions.push_back (p);
    return positions;
}

float noise (uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return (float) (int32_t) state / 2147483648.0f;
}

// Kicks, snares and hats with accents, a little like a drum loop; stereo.
juce::AudioBuffer<float> drumLoop (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    b.clear();
    uint32_t state = 7;
    const int step = (int) (rate * 60.0 / 128.0 / 4.0);
    for (int s = 0, at = 0; at < frames; ++s, at += step)
    {
        const float accent = 0.5f + 0.4f * std::abs (noise (state));
        for (int j = 0; j < 6000 && at + j < frames; ++j)
        {
            const double t = j / rate;
            float x = 0.0f;
            if (s % 4 == 0)
                x += (float) (0.8 * std::exp (-t * 12.0) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t));
            if (s % 8 == 4)
                x += (float) (0.5 * std::exp (-t * 25.0)) * noise (state);
            x += (float) (0.15 * std::exp (-t * 70.0)) * noise (state);
            b.addSample (0, at + j, x * accent);
            b.addSample (1, at + j, x * accent * 0.9f);
        }
    }
    return b;
}

void expectContiguousAndOrdered (const std::vector<Slice>& slices, int64_t numSamples)
{
    ASSERT_FALSE (slices.empty());
    for (size_t i = 0; i < slices.size(); ++i)
    {
        const auto& s = slices[i];
        EXPECT_EQ (s.length, s.end - s.start);
        EXPECT_GT (s.length, 0);
        if (i + 1 < slices.size())
        {
            EXPECT_EQ (s.end, slices[i + 1].start) << "slice " << i;
            EXPECT_LT (s.index, slices[i + 1].index);
        }
    }
    EXPECT_EQ (slices.back().end, numSamples);
}

//==============================================================================
TEST (TransientDetectorOnsetFunction, OneValuePerHopRisingOnlyWhereSoundArrives)
{
    TransientDetector detector;
    EXPECT_TRUE (detector.computeOnsetFunction (juce::AudioBuffer<float> (1, 1023)).empty());

    // A single click at 3,000: frames 4 and 5 (2,048 and 2,560) are the first that hold it.
    juce::AudioBuffer<float> audio (2, 10000);
    audio.clear();
    audio.setSample (0, 3000, 1.0f);
    audio.setSample (1, 3000, 0.5f);
    const auto flux = detector.computeOnsetFunction (audio);

    ASSERT_EQ (flux.size(), (size_t) ((10000 - 1024) / hop + 1));
    for (size_t i = 0; i < flux.size(); ++i)
    {
        if (i == 4 || i == 5)
            EXPECT_GT (flux[i], 0.0f) << i;
        else
            EXPECT_EQ (flux[i], 0.0f) << i; // silence, or the click fading out of the window
    }

    // The first frame is compared with silence: its flux is the sum of its own magnitudes.
    // A constant 0.25 (stereo mean of 0.5 and 0) gives bin 0 = 0.25 x 1,024 plus window leakage.
    juce::AudioBuffer<float> dc (2, 1024);
    for (int i = 0; i < 1024; ++i)
    {
        dc.setSample (0, i, 0.5f);
        dc.setSample (1, i, 0.0f);
    }
    const auto first = detector.computeOnsetFunction (dc);
    ASSERT_EQ (first.size(), 1u);
    std::vector<float> frame (2048, 0.25f);
    juce::dsp::WindowingFunction<float> window (1024, juce::dsp::WindowingFunction<float>::hann, true);
    window.multiplyWithWindowingTable (frame.data(), 1024);
    std::fill (frame.begin() + 1024, frame.end(), 0.0f);
    juce::dsp::FFT fft (10);
    fft.performFrequencyOnlyForwardTransform (frame.data(), true);
    double expected = 0.0;
    for (int k = 0; k <= 512; ++k)
        expected += frame[(size_t) k];
    EXPECT_NEAR (first[0], expected, expected * 1e-5);
}

TEST (TransientDetectorOnsetFunction, MatchesTheFrameworkRealTransformFrameByFrame)
{
    // Reference: each frame's mono mix through the framework's frequency-only transform on its own.
    // Odd and even frame counts, so the last frame is once paired and once alone.
    for (int frames : { 44100, 44100 + 512 })
    {
        const auto audio = drumLoop (frames);
        TransientDetector detector;
        detector.setThreadCount (3);
        const auto flux = detector.computeOnsetFunction (audio);
        ASSERT_EQ (flux.size(), (size_t) ((frames - 1024) / hop + 1));

        juce::dsp::FFT fft (10);
        juce::dsp::WindowingFunction<float> window (1024, juce::dsp::WindowingFunction<float>::hann, true);
        std::vector<float> previous (513, 0.0f), buffer (2048);
        float largest = 0.0f;
        std::vector<double> expected;
        for (size_t f = 0; f < flux.size(); ++f)
        {
            for (int j = 0; j < 1024; ++j)
                buffer[(size_t) j] = (audio.getSample (0, (int) f * hop + j) + audio.getSample (1, (int) f * hop + j)) / 2.0f;
            window.multiplyWithWindowingTable (buffer.data(), 1024);
            std::fill (buffer.begin() + 1024, buffer.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (buffer.data(), true);
            double sum = 0.0;
            for (int k = 0; k <= 512; ++k)
                sum += std::max (0.0f, buffer[(size_t) k] - previous[(size_t) k]);
            std::copy (buffer.begin(), buffer.begin() + 513, previous.begin());
            expected.push_back (sum);
            largest = std::max (largest, (float) sum);
        }
        for (size_t f = 0; f < flux.size(); ++f)
            EXPECT_NEAR (flux[f], expected[f], largest * 1e-5) << "frame " << f;
    }
}

//==============================================================================
// Onset picking over hand-made onset functions.
struct PickCase
{
    const char* name;
    std::vector<std::pair<int, float>> peaks; // frame index, value; all other values are `floor`
    float floor;
    int count;
    double sampleRate;
    float sensitivity;
    std::vector<int> expectedFrames;
};

void PrintTo (const PickCase& c, std::ostream* os) { *os << c.name; }

std::vector<float> onsetFunction (const PickCase& c)
{
    std::vector<float> v ((size_t) c.count, c.floor);
    for (auto [i, value] : c.peaks)
        v[(size_t) i] = value;
    return v;
}

class TransientDetectorPick : public ::testing::TestWithParam<PickCase> {};

TEST_P (TransientDetectorPick, FollowsThresholdsGapAndSparseMode)
{
    const auto& c = GetParam();
    TransientDetector detector;
    const auto onsets = detector.pickOnsets (onsetFunction (c), c.sampleRate, c.sensitivity);
    std::vector<int64_t> expected;
    for (int f : c.expectedFrames)
        expected.push_back (f == -1 ? 0 : (int64_t) f * hop);
    EXPECT_EQ (onsets, expected);
}

const std::vector<std::pair<int, float>> threeSizes { { 10, 10.0f }, { 30, 2.0f }, { 50, 0.5f } };
// mean 0.125: peakFactor x M decides at these sensitivities
const std::vector<std::pair<int, float>> manyModerate {
    { 10, 3.0f }, { 20, 2.0f }, { 30, 2.0f }, { 40, 2.0f }, { 50, 2.0f }, { 60, 2.0f }, { 70, 2.0f }, { 80, 2.0f }, { 90, 2.0f } };
// M = 10, sparse threshold 0.75 M at 0.05
const std::vector<std::pair<int, float>> sparsePeaks { { 20, 8.0f }, { 40, 10.0f }, { 60, 7.0f }, { 80, 9.0f }, { 100, 8.5f } };

INSTANTIATE_TEST_SUITE_P (TransientDetector, TransientDetectorPick, ::testing::Values (
    PickCase { "tooShort", { { 1, 5.0f } }, 0.0f, 2, rate, 0.5f, {} },
    PickCase { "zeroSensitivity", threeSizes, 0.0f, 100, rate, 0.0f, { -1 } },
    PickCase { "negativeSensitivity", threeSizes, 0.0f, 100, rate, -0.3f, { -1 } },
    PickCase { "s0.1", threeSizes, 0.0f, 100, rate, 0.1f, { 10 } },            // threshold 2.5
    PickCase { "s0.5", threeSizes, 0.0f, 100, rate, 0.5f, { 10, 30 } },        // 1.167
    PickCase { "s1", threeSizes, 0.0f, 100, rate, 1.0f, { 10, 30, 50 } },      // 0.3
    PickCase { "nanActsAsDefault", threeSizes, 0.0f, 100, rate, std::numeric_limits<float>::quiet_NaN(), { 10, 30 } },
    // The mean term wins: at 0.5 it is 1.63 x 1.11, at 0.1 it is 3.5 x 1.11 > M.
    PickCase { "meanTerm0.5", manyModerate, 1.0f, 100, rate, 0.5f, { 10, 20, 30, 40, 50, 60, 70, 80, 90 } },
    PickCase { "meanTerm0.1", manyModerate, 1.0f, 100, rate, 0.1f, {} },
    // A plateau is not a peak; the edges never are.
    PickCase { "plateauAndEdges", { { 0, 9.0f }, { 20, 5.0f }, { 21, 5.0f }, { 40, 5.0f }, { 99, 9.0f } }, 0.0f, 100, rate, 0.5f, { 40 } },
    // Gap 40 ms at 0.5: 1,764 samples at 44.1 kHz. Frames 13 is 1,536 after 10 and skipped;
    // 16 is measured from 10, the last accepted.
    PickCase { "gapFromLastAccepted", { { 10, 5.0f }, { 13, 5.0f }, { 16, 5.0f } }, 0.0f, 100, rate, 0.5f, { 10, 16 } },
    PickCase { "gap25ms", { { 10, 5.0f }, { 13, 5.0f }, { 16, 5.0f } }, 0.0f, 100, rate, 0.8f, { 10, 13, 16 } },
    // A gap of exactly 1,024 samples (40 ms at 25,600 Hz) still accepts a peak 1,024 later; 1,025 does not.
    PickCase { "gapBoundaryAccepted", { { 10, 5.0f }, { 12, 5.0f } }, 0.0f, 100, 25600.0, 0.5f, { 10, 12 } },
    PickCase { "gapBoundaryRejected", { { 10, 5.0f }, { 12, 5.0f } }, 0.0f, 100, 25625.0, 0.5f, { 10 } },
    // Sparse mode: the strongest 1 + trunc (40 s) peaks above (0.9 - 3 s) M, in order of position.
    PickCase { "sparse0.05", sparsePeaks, 0.0f, 120, rate, 0.05f, { 40, 80, 100 } },
    PickCase { "sparse0.01", sparsePeaks, 0.0f, 120, rate, 0.01f, { 40 } },
    PickCase { "sparse0.075", sparsePeaks, 0.0f, 120, rate, 0.075f, { 20, 40, 80, 100 } },
    PickCase { "sparseTies", { { 20, 5.0f }, { 40, 5.0f }, { 60, 5.0f }, { 80, 5.0f } }, 0.0f, 100, rate, 0.05f, { 20, 40, 60 } },
    // The gap applies in sparse mode too (93 ms at 0.05 = 8 hops at 44.1 kHz).
    PickCase { "sparseGap", { { 20, 10.0f }, { 25, 9.0f }, { 60, 8.0f } }, 0.0f, 100, rate, 0.05f, { 20, 60 } }),
    [] (const auto& test)
    {
        std::string n = test.param.name;
        std::replace (n.begin(), n.end(), '.', '_');
        return n;
    });

//==============================================================================
TEST (TransientDetectorCut, ShortStretchesMakeNoSliceButTheLastAlwaysDoes)
{
    // 441 samples = 10 ms at 44.1 kHz.
    using Spans = std::vector<std::tuple<int64_t, int64_t, int>>;
    struct Case
    {
        std::vector<int64_t> onsets;
        Spans expected;
    };
    const std::vector<Case> cases {
        // Two onsets 5 ms apart: the first makes no slice, the one before ends at the first.
        { { 0, 1000, 1220 }, { { 0, 1000, 0 }, { 1220, 5000, 2 } } },
        { { 0, 441, 2000 }, { { 0, 441, 0 }, { 441, 2000, 1 }, { 2000, 5000, 2 } } },
        { { 0, 440, 2000 }, { { 440, 2000, 1 }, { 2000, 5000, 2 } } },
        { { 0, 4990 }, { { 0, 4990, 0 }, { 4990, 5000, 1 } } },
        { {}, {} },
    };
    for (const auto& [onsets, expected] : cases)
    {
        Spans got;
        for (const auto& s : TransientDetector::cutAtOnsets (onsets, 5000, rate))
            got.emplace_back (s.start, s.end, s.index);
        EXPECT_EQ (got, expected);
    }
}

//==============================================================================
TEST (TransientDetectorSilence, ASilentBufferIsOneRangeBoundarySlice)
{
    juce::AudioBuffer<float> cleared (2, 50000);
    cleared.clear();
    auto zeros = thumps (1, 50000, {}, 0.0f);
    for (int i = 0; i < 50000; ++i)
        zeros.setSample (0, i, 0.0f); // written, not marked clear
    auto whisper = thumps (1, 50000, {}, 0.0f);
    for (int i = 0; i < 50000; ++i)
        whisper.setSample (0, i, (i % 2 ? 1.0f : -1.0f) * 1e-9f);

    for (auto* audio : { &cleared, &zeros, &whisper })
    {
        for (bool guard : { false, true })
        {
            for (float sensitivity : { 0.0f, 0.5f, 1.0f })
            {
                TransientDetector detector;
                const auto slices = detector.detectSlices (*audio, rate, sensitivity, guard);
                ASSERT_EQ (slices.size(), 1u);
                EXPECT_EQ (slices[0].start, 0);
                EXPECT_EQ (slices[0].end, audio->getNumSamples());
                EXPECT_EQ (slices[0].length, audio->getNumSamples());
                EXPECT_TRUE (slices[0].rangeBoundary);
                EXPECT_FALSE (slices[0].manual);
                EXPECT_EQ (slices[0].index, 0);
                EXPECT_EQ (slices[0].volume, 1.0f);
                EXPECT_EQ (slices[0].pitch, 1.0f);
                EXPECT_LT (slices[0].energy, 1e-8f);
                if (audio != &whisper)
                {
                    EXPECT_EQ (slices[0].energy, 0.0f);
                    EXPECT_EQ (slices[0].crest, 0.0f);
                }
            }
        }
    }

    juce::AudioBuffer<float> quietShort (1, 300);
    quietShort.clear();
    TransientDetector detector;
    const auto one = detector.detectSlices (quietShort, rate, 0.5f, false);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].end, 300);
}

TEST (TransientDetectorSilence, NothingToSliceGivesNoSlices)
{
    const auto audio = thumps (1, 5000, { 100 }, 0.5f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TransientDetector detector;
    EXPECT_TRUE (detector.detectSlices (juce::AudioBuffer<float>(), rate, 0.5f, true).empty());
    EXPECT_TRUE (detector.detectSlices (juce::AudioBuffer<float> (1, 0), rate, 0.5f, true).empty());
    for (double badRate : { 0.0, -44100.0, nan, std::numeric_limits<double>::infinity() })
        EXPECT_TRUE (detector.detectSlices (audio, badRate, 0.5f, true).empty()) << badRate;
}

TEST (TransientDetectorSilence, ShortBufferNeedsTheGuardForASlice)
{
    // Shorter than one frame: no onset function, so only the first-attack guard can place a slice.
    const auto audio = thumps (1, 900, { 300 }, 0.5f);
    TransientDetector detector;
    EXPECT_TRUE (detector.detectSlices (audio, rate, 0.5f, false).empty());

    const auto slices = detector.detectSlices (audio, rate, 0.5f, true);
    ASSERT_EQ (slices.size(), 1u);
    EXPECT_EQ (slices[0].start, 300);
    EXPECT_EQ (slices[0].end, 900);
    EXPECT_FALSE (slices[0].rangeBoundary);
}

//==============================================================================
// Sensitivity 0 picks the single onset 0 unless the material raises it.
struct MaterialCase
{
    const char* name;
    float thumpAmplitude;
    float dcOffset;
    float noiseLevel;
    bool expectMany;
};

void PrintTo (const MaterialCase& c, std::ostream* os) { *os << c.name; }

class TransientDetectorMaterial : public ::testing::TestWithParam<MaterialCase> {};

TEST_P (TransientDetectorMaterial, AdaptsZeroSensitivity)
{
    const auto& c = GetParam();
    const int frames = (int) (rate * 3);
    auto audio = thumps (1, frames, every (4410, 13230, frames), c.thumpAmplitude);
    uint32_t state = 3;
    for (int i = 0; i < frames; ++i)
        audio.addSample (0, i, c.dcOffset + c.noiseLevel * noise (state));

    TransientDetector detector;
    const auto slices = detector.detectSlices (audio, rate, 0.0f, false);
    if (c.expectMany)
    {
        EXPECT_GE (slices.size(), 8u);
        EXPECT_GT (slices.front().start, 0); // without the guard, the audio before the first onset is in no slice
        expectContiguousAndOrdered (slices, frames);
    }
    else
    {
        ASSERT_EQ (slices.size(), 1u);
        EXPECT_EQ (slices[0].start, 0);
        EXPECT_EQ (slices[0].end, frames);
        EXPECT_FALSE (slices[0].rangeBoundary);
    }
}

INSTANTIATE_TEST_SUITE_P (TransientDetector, TransientDetectorMaterial, ::testing::Values (
    MaterialCase { "quiet", 0.005f, 0.0f, 0.0f, false },      // peak < 0.01: 0 x 1.5 stays 0
    MaterialCase { "dynamic", 0.5f, 0.0f, 0.0f, false },      // used unchanged
    MaterialCase { "loud", 0.9f, 0.0f, 0.0f, true },          // peak > 0.8: raised to 0.1
    MaterialCase { "noisy", 0.5f, 0.0f, 0.01f, true },        // > 50 crossings a second: raised to 0.1
    MaterialCase { "notDynamic", 0.4f, 0.3f, 0.0f, true }),   // rms / peak >= 0.3: raised to 0.2
    [] (const auto& test) { return std::string (test.param.name); });

TEST (TransientDetectorPickThroughDetection, SparseModeKeepsTheLoudestThumps)
{
    // Thumps on the same offset from the hop grid, so their flux follows their level.
    const std::vector<float> levels { 0.40f, 0.50f, 0.20f, 0.48f, 0.10f, 0.46f, 0.44f, 0.30f };
    const int spacing = 26 * hop;
    const int frames = spacing * ((int) levels.size() + 1);
    juce::AudioBuffer<float> audio (1, frames);
    audio.clear();
    for (size_t i = 0; i < levels.size(); ++i)
        addThump (audio, spacing * ((int) i + 1) + 100, levels[i]);

    TransientDetector detector;
    const auto slices = detector.detectSlices (audio, rate, 0.05f, false);
    // Above 0.75 of the loudest: 0.50, 0.48, 0.46, 0.44, 0.40; the three loudest stay.
    ASSERT_EQ (slices.size(), 3u);
    const std::vector<size_t> loudest { 1, 3, 5 };
    for (size_t k = 0; k < 3; ++k)
    {
        const int64_t thump = spacing * ((int64_t) loudest[k] + 1) + 100;
        EXPECT_GT (slices[k].start, thump - TransientDetector::fftSize);
        EXPECT_LE (slices[k].start, thump);
    }
    expectContiguousAndOrdered (slices, frames);
}

//==============================================================================
struct AttackCase
{
    const char* name;
    int leadIn;      // first sample of a faint lead-in (0.004), or -1 for none
    int attack;      // first sample of the thump (0.9)
    int expectedStart;
};

void PrintTo (const AttackCase& c, std::ostream* os) { *os << c.name; }

class TransientDetectorAttack : public ::testing::TestWithParam<AttackCase> {};

TEST_P (TransientDetectorAttack, FirstSliceStartsAtTheAttack)
{
    const auto& c = GetParam();
    auto audio = thumps (2, 30000, { c.attack, c.attack + 8000, c.attack + 16000 }, 0.9f);
    if (c.leadIn >= 0)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = c.leadIn; i < c.attack; ++i)
                audio.setSample (ch, i, 0.004f);

    TransientDetector detector;
    const auto slices = detector.detectSlices (audio, rate, 0.5f, true);
    ASSERT_FALSE (slices.empty());
    EXPECT_EQ (slices[0].start, c.expectedStart);
    EXPECT_EQ (slices[0].index, 0);
    expectContiguousAndOrdered (slices, audio.getNumSamples());
}

INSTANTIATE_TEST_SUITE_P (TransientDetector, TransientDetectorAttack, ::testing::Values (
    AttackCase { "plain", -1, 5000, 5000 },
    // The lead-in is above the silence level (0.1 % of the peak) but below 2 % of the attack: trimmed.
    AttackCase { "faintLeadInTrimmed", 4500, 5000, 5000 },
    // The thump lies beyond the attack window (1,024 samples) from the lead-in: the lead-in starts.
    AttackCase { "longLeadInKept", 3900, 5000, 3900 },
    // Sound within the first half millisecond (22 samples) starts the slice at 0.
    AttackCase { "withinHalfMs", -1, 21, 0 },
    AttackCase { "justAfterHalfMs", -1, 22, 22 }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST (TransientDetectorAttackGuard, NoSliceStartsInsideTheGuardAfterALateFirstSound)
{
    // Silence for 2 s, a soft attack with a loud hit 900 samples after it, then sparse thumps.
    const int attack = (int) (rate * 2);
    const int frames = attack + (int) rate;
    auto audio = thumps (1, frames, every (attack + 10000, 8000, frames), 0.5f);
    addThump (audio, attack, 0.3f);
    addThump (audio, attack + 900, 0.5f);
    const int64_t guard = std::max<int64_t> (TransientDetector::fftSize, std::llround (rate * 0.02));

    TransientDetector detector;
    const auto unguarded = detector.detectSlices (audio, rate, 1.0f, false);
    const auto inGuard = [&] (int64_t s) { return s > attack && s <= attack + guard; };
    ASSERT_TRUE (std::any_of (unguarded.begin(), unguarded.end(), [&] (const Slice& s) { return inGuard (s.start); }))
        << "the material must have onsets inside the guard for this test to mean anything";

    const auto guarded = detector.detectSlices (audio, rate, 1.0f, true);
    ASSERT_GT (guarded.size(), 2u);
    EXPECT_EQ (guarded[0].start, attack); // the silence before belongs to no slice
    for (const auto& s : guarded)
        EXPECT_FALSE (inGuard (s.start)) << s.start;
    expectContiguousAndOrdered (guarded, frames);
}

//==============================================================================
TEST (TransientDetectorFeatures, KnownSliceFeatures)
{
    // Left: a square wave of +-0.5 with a period of 100 samples; right: silence.
    juce::AudioBuffer<float> audio (2, 20000);
    for (int i = 0; i < 20000; ++i)
    {
        audio.setSample (0, i, (i % 100) < 50 ? 0.5f : -0.5f);
        audio.setSample (1, i, 0.0f);
    }

    TransientDetector detector;
    const auto slice = detector.analyseSlice (audio, 1000, 5410, rate); // 4,410 samples = 0.1 s
    EXPECT_EQ (slice.start, 1000);
    EXPECT_EQ (slice.end, 5410);
    EXPECT_EQ (slice.length, 4410);
    const float rms = std::sqrt (0.25f * 4410 / (2.0f * 4410));
    EXPECT_NEAR (slice.energy, rms, 1e-6f);
    EXPECT_NEAR (slice.crest, 0.5f / rms, 1e-5f);
    EXPECT_NEAR (slice.strength, 0.5f, 1e-6f);
    // 88 changes in 4,410 samples (+ to - at 1,050, - to + at 1,100, ...), per 0.1 s.
    EXPECT_NEAR (slice.density, 880.0f, 1e-3f);
    EXPECT_GT (slice.low + slice.mid, 0.9f); // 441 Hz square: fundamental and first harmonics
    EXPECT_EQ (slice.volume, 1.0f);
    EXPECT_EQ (slice.pitch, 1.0f);
    EXPECT_FALSE (slice.reverse || slice.manual || slice.rangeBoundary);

    // A first sample below zero counts as a change from the 0 before it, on each channel.
    juce::AudioBuffer<float> negative (2, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            negative.setSample (c, i, -0.1f);
    EXPECT_NEAR (detector.analyseSlice (negative, 0, 100, rate).density, 2.0f / (100.0f / (float) rate), 1e-2f);
}

TEST (TransientDetectorFeatures, PastTheEndIsAveragedOverTheRequestedLength)
{
    juce::AudioBuffer<float> audio (1, 1000);
    for (int i = 0; i < 1000; ++i)
        audio.setSample (0, i, 0.5f);

    TransientDetector detector;
    const auto slice = detector.analyseSlice (audio, 500, 1500, rate);
    EXPECT_EQ (slice.length, 1000);
    EXPECT_NEAR (slice.energy, std::sqrt (500 * 0.25f / 1000.0f), 1e-6f);
    EXPECT_NEAR (slice.crest, 0.5f / std::sqrt (0.125f), 1e-5f);

    for (auto [s, e] : { std::pair<int64_t, int64_t> { 500, 500 }, { 600, 400 }, { 1000, 2000 } })
    {
        const auto empty = detector.analyseSlice (audio, s, e, rate);
        EXPECT_EQ (empty.energy, 0.0f);
        EXPECT_EQ (empty.crest, 0.0f);
        EXPECT_EQ (empty.low + empty.mid + empty.high + empty.brightness + empty.density, 0.0f);
        EXPECT_EQ (empty.volume, 1.0f);
    }
}

TEST (TransientDetectorFeatures, DetectedSlicesCarryTheirFeatures)
{
    const auto audio = drumLoop ((int) (rate * 4));
    TransientDetector detector;
    const auto slices = detector.detectSlices (audio, rate, 0.5f, true);
    ASSERT_GT (slices.size(), 4u);
    for (const auto& s : slices)
    {
        const auto direct = detector.analyseSlice (audio, s.start, s.end, rate);
        EXPECT_EQ (s.energy, direct.energy);
        EXPECT_EQ (s.crest, direct.crest);
        EXPECT_EQ (s.density, direct.density);
        EXPECT_EQ (s.low, direct.low);
        EXPECT_EQ (s.brightness, direct.brightness);
        EXPECT_GT (s.energy, 0.0f);
        EXPECT_FALSE (s.rangeBoundary);
        EXPECT_EQ (s.source, 0);
    }
}

//==============================================================================
TEST (TransientDetectorLimit, KeepsTheFirstAndTheStrongest)
{
    // Onset function values at frames 0..9; onsets on the hop grid except the first (an attack).
    const std::vector<float> flux { 0, 5, 1, 7, 3, 7, 2, 9, 0, 4 };
    const std::vector<int64_t> onsets { 100, 1 * hop, 3 * hop, 4 * hop, 5 * hop, 6 * hop, 7 * hop, 9 * hop };
    const std::vector<std::pair<size_t, std::vector<int64_t>>> cases {
        { 8, onsets },
        { 20, onsets },
        { 4, { 100, 3 * hop, 5 * hop, 7 * hop } },           // 9, 7, 7
        { 3, { 100, 3 * hop, 7 * hop } },                    // equal 7s: the earlier wins
        { 5, { 100, 1 * hop, 3 * hop, 5 * hop, 7 * hop } },
        { 1, { 100 } },
        { 0, {} },
    };
    for (const auto& [limit, expected] : cases)
        EXPECT_EQ (TransientDetector::keepStrongestOnsets (onsets, flux, limit), expected) << limit;
}

TEST (TransientDetectorLimit, MoreOnsetsThanTheLimitKeepTheStrongestAcrossTheWholeSource)
{
    // An impulse every 1,024 samples at offset 100 gives one flux peak per impulse (frames alternate
    // between the impulse near the window's edge and near its middle). Every eighth impulse is weak.
    // About 66,000 onsets at 96 kHz (11.7 minutes): the weakest must go, strong ones all stay.
    const double highRate = 96000.0;
    const int impulses = 66000;
    const int frames = impulses * 1024 + 2048;
    juce::AudioBuffer<float> audio (1, frames);
    audio.clear();
    for (int j = 0; j < impulses; ++j)
        audio.setSample (0, j * 1024 + 100, j % 8 == 0 ? 0.15f : 0.5f);

    TransientDetector detector;
    const auto slices = detector.detectSlices (audio, highRate, 1.0f, true);

    ASSERT_EQ (slices.size(), (size_t) quimber::maxSlicesPerSource);
    EXPECT_EQ (slices.front().start, 100);
    expectContiguousAndOrdered (slices, frames);

    // Impulse j shows as the onset at 1,024 j - 512 (the frame that holds it near its middle).
    std::set<int64_t> kept;
    for (const auto& s : slices)
        kept.insert (s.start);
    int strongMissing = 0, weakKept = 0, weakDropped = 0, weakKeptAfterDrop = 0;
    for (int j = 3; j < impulses - 4; ++j)
    {
        const bool present = kept.count ((int64_t) j * 1024 - 512) > 0;
        if (j % 8 != 0)
            strongMissing += present ? 0 : 1;
        else if (present)
        {
            ++weakKept;
            weakKeptAfterDrop += weakDropped > 0 ? 1 : 0;
        }
        else
            ++weakDropped;
    }
    EXPECT_EQ (strongMissing, 0);
    EXPECT_GT (weakDropped, 0);
    EXPECT_GT (weakKept, 0);
    EXPECT_EQ (weakKeptAfterDrop, 0); // equal strengths: the earlier ones stay
}

//==============================================================================
TEST (TransientDetectorThreads, SameSlicesWhateverTheThreadCount)
{
    const auto audio = drumLoop ((int) (rate * 20));

    TransientDetector reference;
    reference.setThreadCount (1);
    const auto expectedFlux = reference.computeOnsetFunction (audio);
    const auto expected = reference.detectSlices (audio, rate, 0.7f, true);
    ASSERT_GT (expected.size(), 50u);

    for (int threads : { 0, 2, 3, 7, 16 })
    {
        TransientDetector detector;
        detector.setThreadCount (threads);
        const auto flux = detector.computeOnsetFunction (audio);
        ASSERT_EQ (flux.size(), expectedFlux.size());
        EXPECT_EQ (std::memcmp (flux.data(), expectedFlux.data(), flux.size() * sizeof (float)), 0) << threads;

        const auto slices = detector.detectSlices (audio, rate, 0.7f, true);
        ASSERT_EQ (slices.size(), expected.size()) << threads;
        for (size_t i = 0; i < slices.size(); ++i)
        {
            const auto& a = slices[i];
            const auto& b = expected[i];
            const auto fields = [] (const Slice& s)
            {
                return std::make_tuple (s.start, s.end, s.length, s.index, s.energy, s.strength, s.density, s.brightness,
                                        s.crest, s.low, s.mid, s.high, s.rangeBoundary);
            };
            EXPECT_EQ (fields (a), fields (b)) << "threads " << threads << ", slice " << i;
        }
    }
}
} // namespace
