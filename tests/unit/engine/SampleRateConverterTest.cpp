/*
 * Checks the sample rate converter at two levels: the whole-buffer call, with its limits, lengths,
 * in-place use and threading, and the kernels that compute ranges of output from a prebuilt table
 * of taps. Accuracy is measured against a slow reference that computes one output sample at a
 * time, within a small tolerance. Agreement between kernels, thread counts and in-place or
 * separate use is checked bit for bit instead. Refused conversions must leave the destination as
 * it was.
 */
#include <gtest/gtest.h>

#include "engine/audio/SampleRateConverter.h"
#include "engine/audio/ResamplerKernels.h"
#include "tests/unit/common/TestAudio.h"

#include <cmath>
#include <thread>

namespace
{
juce::AudioBuffer<float> makeBuffer (int channels, int frames, float value)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, value);
    return b;
}

// Channel c is shifted by c radians, so the channels differ and a mix-up between them would be
// noticed.
juce::AudioBuffer<float> makeSine (int channels, int frames, double cyclesPerSample)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample * i + c));
    return b;
}

// Straight transcription of the reference algorithm: kernel in double, strict summation order.
float referenceSample (const juce::AudioBuffer<float>& in, int channel, int j, double sourceRate, double targetRate)
{
    // Input frames per output frame, so output sample j lies at input position j x ratio.
    const double ratio = sourceRate / targetRate;
    // The cutoff follows the lower of the two rates. From 96,000 to 44,100 the ratio is about
    // 2.177, the cutoff about 0.441, and 20 / 0.441 rounds up to a half width of 46, giving 92
    // taps.
    const double cutoff = 0.96 * std::min (1.0, 1.0 / ratio);
    const int halfWidth = (int) std::ceil (20.0 / cutoff);
    const int taps = 2 * halfWidth;
    const double position = j * ratio;
    const double base = std::floor (position);
    // The fraction is rounded to one of 1,024 steps. A fraction of 0.9996 gives 1023.6 and rounds
    // to 1,024, a full frame on, so that phase is valid too and there are 1,025 in total.
    int phase = (int) std::nearbyint ((position - base) * 1024.0);
    phase = std::clamp (phase, 0, 1024);
    std::vector<float> row ((size_t) taps);
    const double pi = juce::MathConstants<double>::pi;
    double sum = 0.0;
    for (int k = 0; k < taps; ++k)
    {
        // The distance in input frames from the output position to tap k. The window in the next
        // line is 1 at a distance of 0 and falls to 0 at the half width.
        const double t = k - halfWidth + 1 - phase / 1024.0;
        const double w = 0.42 + 0.5 * std::cos (pi * t / halfWidth) + 0.08 * std::cos (2 * pi * t / halfWidth);
        const double x = cutoff * t;
        // At the centre the quotient would be 0 / 0, so its limit of 1 is used.
        const double s = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
        // The tap is rounded to float before it is summed, so the norm belongs to the rounded taps
        // actually used.
        row[(size_t) k] = (float) (w * cutoff * s);
        sum += row[(size_t) k];
    }
    const float norm = (float) sum;
    const int64_t first = (int64_t) base - halfWidth + 1;
    float acc = 0.0f;
    for (int k = 0; k < taps; ++k)
    {
        const int64_t idx = first + k;
        // Taps outside the input are left out, and the norm still covers the full row, so the
        // output sags near both ends.
        if (idx >= 0 && idx < in.getNumSamples())
            acc += in.getSample (channel, (int) idx) * (row[(size_t) k] / norm);
    }
    return acc;
}
} // namespace

TEST (SampleRateConverter, RefusesBadRatesAndEmptyInputLeavingDestination)
{
    const auto source = makeBuffer (2, 100, 0.5f);
    struct Case { double from, to; };
    // Rates just below 8,000 and just above 384,000, plus values that aren't usable numbers. NaN
    // needs care, since any ordered comparison with it is false and a test for "too low or too
    // high" would let it through.
    const Case cases[] = { { 7999.9, 44100 }, { 44100, 384000.1 }, { std::nan (""), 44100 },
                           { 44100, std::numeric_limits<double>::infinity() }, { 0, 48000 } };
    for (const auto& c : cases)
    {
        // The destination gets a shape and value unlike the source, so a resize or write before
        // the refusal would show.
        auto dest = makeBuffer (1, 3, 0.25f);
        EXPECT_FALSE (resampleBuffer (source, c.from, c.to, dest)) << c.from << " -> " << c.to;
        EXPECT_EQ (dest.getNumChannels(), 1);
        EXPECT_EQ (dest.getNumSamples(), 3);
        EXPECT_EQ (dest.getSample (0, 2), 0.25f);
    }

    // Two ways of being empty: channels without frames, and no channels at all.
    juce::AudioBuffer<float> empty (2, 0), noChannels;
    auto dest = makeBuffer (1, 3, 0.25f);
    EXPECT_FALSE (resampleBuffer (empty, 44100, 48000, dest));
    EXPECT_FALSE (resampleBuffer (noChannels, 44100, 48000, dest));
    EXPECT_EQ (dest.getNumSamples(), 3);
}

TEST (SampleRateConverter, OutputLengths)
{
    struct Case { int frames; double from, to; int expected; };
    // The length is frames x to / from, rounded up: 44100 x 44100 / 48000 = 40516.875 gives
    // 40,517, and a single frame at a sixth of the rate still gives one. A difference of 0.02 Hz
    // already adds a frame, while 0.005 Hz counts as equal and keeps the length.
    const Case cases[] = {
        { 44100, 44100, 48000, 48000 },
        { 44100, 48000, 44100, 40517 },
        { 44100, 22050, 44100, 88200 },
        { 44100, 44100, 44100.02, 44101 },
        { 44100, 44100, 44100.005, 44100 },
        { 1, 44100, 48000, 2 },
        { 1, 48000, 8000, 1 },
    };
    for (const auto& c : cases)
    {
        const auto source = makeSine (1, c.frames, 0.01);
        juce::AudioBuffer<float> dest;
        ASSERT_TRUE (resampleBuffer (source, c.from, c.to, dest));
        EXPECT_EQ (dest.getNumSamples(), c.expected) << c.frames << " " << c.from << " -> " << c.to;
        EXPECT_EQ (dest.getNumChannels(), 1);
    }
}

TEST (SampleRateConverter, NearlyEqualRatesCopyExactly)
{
    const auto source = makeSine (2, 1000, 0.013);
    juce::AudioBuffer<float> dest;
    ASSERT_TRUE (resampleBuffer (source, 44100, 44100.005, dest));
    // Bit equality shows that the samples were copied; filtering would have altered them.
    EXPECT_TRUE (quimber::test::bitIdentical (source, dest));
}

TEST (SampleRateConverter, TapCounts)
{
    EXPECT_EQ (quimber::resamplerTapCount (44100, 48000), 42);
    EXPECT_EQ (quimber::resamplerTapCount (22050, 44100), 42);
    EXPECT_EQ (quimber::resamplerTapCount (48000, 44100), 46);
    EXPECT_EQ (quimber::resamplerTapCount (96000, 44100), 92);
    // The ratio is 48 and the cutoff nominally 0.02, so 20 / 0.02 would be 1,000. In double the
    // quotient comes out just above that and rounds up to 1,001, hence 2,002 taps and not 2,000.
    EXPECT_EQ (quimber::resamplerTapCount (384000, 8000), 2002);
}

TEST (SampleRateConverter, MatchesStrictReferenceWithinTolerance)
{
    const auto source = makeSine (2, 3000, 0.031);
    for (auto rates : { std::pair<double, double> { 44100, 48000 }, { 48000, 44100 }, { 96000, 44100 } })
    {
        juce::AudioBuffer<float> dest;
        ASSERT_TRUE (resampleBuffer (source, rates.first, rates.second, dest));
        // The reference rebuilds its row of taps for each sample, so only every seventh output is
        // compared. The tolerance leaves room for floats being added in another order.
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < dest.getNumSamples(); j += 7)
                ASSERT_NEAR (dest.getSample (c, j), referenceSample (source, c, j, rates.first, rates.second), 1e-6)
                    << rates.first << "->" << rates.second << " ch " << c << " j " << j;
    }
}

TEST (SampleRateConverter, DcStaysConstantAwayFromEdges)
{
    const auto source = makeBuffer (1, 4000, 0.5f);
    juce::AudioBuffer<float> dest;
    ASSERT_TRUE (resampleBuffer (source, 48000, 44100, dest));
    // The half width of 23 is counted in input frames, which is about 21 output frames at this
    // ratio, so the margin keeps the whole kernel inside the input.
    const int halfWidth = quimber::resamplerTapCount (48000, 44100) / 2;
    for (int j = halfWidth + 2; j < dest.getNumSamples() - halfWidth - 2; ++j)
        ASSERT_NEAR (dest.getSample (0, j), 0.5f, 1e-5f) << j;
    EXPECT_LT (dest.getSample (0, 0), 0.5f - 1e-3f); // skipped taps at the start lower the sum
}

TEST (SampleRateConverter, InPlaceEqualsSeparate)
{
    auto source = makeSine (2, 5000, 0.02);
    juce::AudioBuffer<float> separate;
    // The separate result has to come first, because the second call overwrites its own source.
    // That call also has to grow the buffer, from 5,000 to 5,443 frames.
    ASSERT_TRUE (resampleBuffer (source, 44100, 48000, separate));
    ASSERT_TRUE (resampleBuffer (source, 44100, 48000, source));
    EXPECT_TRUE (quimber::test::bitIdentical (source, separate));
}

TEST (SampleRateConverter, LargeBuffersAreSplitWithoutChangingResult)
{
    // Long enough to be spread over threads; every sample must equal the strict reference.
    const auto source = makeSine (2, 300000, 0.0071);
    juce::AudioBuffer<float> dest;
    ASSERT_TRUE (resampleBuffer (source, 48000, 44100, dest));
    // The output has 275,625 frames, so this step checks 28 places in each channel, spread over
    // the whole length.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < dest.getNumSamples(); j += 9973)
            ASSERT_NEAR (dest.getSample (c, j), referenceSample (source, c, j, 48000, 44100), 1e-6) << j;
}

TEST (SampleRateConverter, ThreadsWithDifferentRatiosDoNotInterfere)
{
    const auto source = makeSine (1, 20000, 0.017);
    juce::AudioBuffer<float> expectedA, expectedB;
    ASSERT_TRUE (resampleBuffer (source, 44100, 48000, expectedA));
    ASSERT_TRUE (resampleBuffer (source, 96000, 44100, expectedB));

    // Each flag is written by one thread and read only after the joins, so no atomics are needed.
    // After a first mismatch the && skips the remaining conversions.
    bool okA = true, okB = true;
    auto run = [&] (double from, double to, const juce::AudioBuffer<float>& expected, bool& ok)
    {
        for (int i = 0; i < 10; ++i)
        {
            juce::AudioBuffer<float> d;
            ok = ok && resampleBuffer (source, from, to, d) && quimber::test::bitIdentical (d, expected);
        }
    };
    // std::thread copies its arguments, so the flags and expected buffers are wrapped to be passed
    // by reference.
    std::thread a (run, 44100.0, 48000.0, std::cref (expectedA), std::ref (okA));
    std::thread b (run, 96000.0, 44100.0, std::cref (expectedB), std::ref (okB));
    a.join();
    b.join();
    EXPECT_TRUE (okA);
    EXPECT_TRUE (okB);
}

TEST (SampleRateConverter, RefusesResultAboveMemoryBudget)
{
    // 8 channels of 2^24 frames from 8 kHz to 384 kHz would need 25 GB.
    juce::AudioBuffer<float> source (1, 1 << 24);
    // A new AudioBuffer isn't cleared on allocation, so the contents are set here.
    source.clear();
    juce::AudioBuffer<float> dest = makeBuffer (1, 3, 0.25f);
    // The source has one channel: 16,777,216 frames x 48 are 805,306,368 output frames, or
    // 3,221,225,472 bytes of floats.
    EXPECT_FALSE (resampleBuffer (source, 8000, 384000, dest));
    EXPECT_EQ (dest.getNumSamples(), 3);
}

namespace
{
// The taps are powers of ten, so each product has its own decimal digit and the sum shows which
// input met which tap.
constexpr float edgeInput[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
constexpr float edgeRow[6] = { 1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f };
} // namespace

// Near either end of the input the kernel reaches past it. Evaluated as constant expressions,
// these sums do not compile if a pointer is formed outside the input, even one never read.
TEST (SampleRateConverter, TapsPastEitherEndAreSkippedWithoutLeavingTheInput)
{
    // Starting at -2, the first two taps fall before the input and the third meets the 1, giving
    // 432,100. Starting at 2, just two taps remain, for 3 + 40 = 43. Starting at -7 or 9, the six
    // taps miss the input completely.
    static_assert (quimber::sumTapsInsideInput (edgeInput, 4, -2, edgeRow, 6) == 100.0f + 2000.0f + 30000.0f + 400000.0f);
    static_assert (quimber::sumTapsInsideInput (edgeInput, 4, 2, edgeRow, 6) == 3.0f + 40.0f);
    static_assert (quimber::sumTapsInsideInput (edgeInput, 4, -7, edgeRow, 6) == 0.0f);
    static_assert (quimber::sumTapsInsideInput (edgeInput, 4, 9, edgeRow, 6) == 0.0f);
    EXPECT_EQ (quimber::sumTapsInsideInput (edgeInput, 4, 0, edgeRow, 4), 1.0f + 20.0f + 300.0f + 4000.0f);
}

//==============================================================================
namespace
{
// Repeatable noise between -1 and 1. The seed runs on from channel to channel, so they differ, and
// its multiplication wraps modulo 2^32, which is defined for unsigned numbers. Frames 900 to 1,199
// of each 1,500 are zero.
juce::AudioBuffer<float> makeNoise (int channels, int frames, uint32_t seed)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // Runs of exact zeros too: their products are signed zeros, which the lanes must treat alike.
            b.setSample (c, i, (i / 300) % 5 == 3 ? 0.0f : (float) (int32_t) seed / 2147483648.0f);
        }
    return b;
}

using quimber::resampler::Kernel;

// Runs one kernel over the full output range. The buffers start at -7, outside the range of the
// noise, so a sample that one kernel skips will differ from one that another kernel writes.
std::vector<std::vector<float>> convertWith (Kernel kernel, const juce::AudioBuffer<float>& in, double ratio,
                                             const quimber::resampler::KernelTable& table, int64_t outLength)
{
    std::vector<std::vector<float>> out ((size_t) in.getNumChannels(), std::vector<float> ((size_t) outLength, -7.0f));
    std::vector<float*> outs;
    for (auto& o : out)
        outs.push_back (o.data());
    quimber::resampler::convertRange (kernel, in.getArrayOfReadPointers(), in.getNumSamples(), outs.data(),
                                      in.getNumChannels(), 0, outLength, ratio, table);
    return out;
}
} // namespace

TEST (SampleRateConverterKernels, EveryKernelGivesTheSameBits)
{
    // Tap counts 42, 46, 92 and 2,002, channel counts that use pairs, singles and both.
    const std::vector<std::pair<double, double>> rates { { 44100, 48000 }, { 48000, 44100 }, { 96000, 44100 }, { 384000, 8000 } };
    for (auto [from, to] : rates)
        for (int channels : { 1, 2, 3 })
        {
            // At a ratio of 48, 5,003 frames would give only about 100 outputs; 40,000 give over
            // 800.
            const auto in = makeNoise (channels, from == 384000 ? 40000 : 5003, 17u + (uint32_t) channels);
            const double ratio = from / to;
            quimber::resampler::KernelTable table;
            // The table is built once per ratio and shared by the kernels, so a difference in
            // output can only come from their arithmetic.
            ASSERT_TRUE (table.build (ratio));
            const int64_t outLength = quimber::resampledLength (in.getNumSamples(), from, to);
            const auto expected = convertWith (Kernel::portable, in, ratio, table, outLength);

            for (auto kernel : { Kernel::sse2, Kernel::avx })
            {
                // Running instructions the processor lacks would end the whole test program, so
                // those kernels are passed over.
                if (! quimber::resampler::isAvailable (kernel))
                    continue;
                const auto got = convertWith (kernel, in, ratio, table, outLength);
                // Comparing bytes is stricter than comparing floats: 0 and -0 are equal as floats
                // but differ in their sign bit.
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ (std::memcmp (got[(size_t) c].data(), expected[(size_t) c].data(), sizeof (float) * (size_t) outLength), 0)
                        << from << "->" << to << ", " << channels << " channels, kernel " << (int) kernel << ", channel " << c;
            }
        }
}

TEST (SampleRateConverterKernels, InputOutsideTheTapsNeverReachesAnOutput)
{
    // The kernels read whole groups of eight inputs; the ones past the last tap must not count,
    // not even as 0 x NaN.
    for (auto [from, to] : { std::pair<double, double> { 44100, 48000 }, { 48000, 44100 } })
    {
        auto in = makeNoise (2, 3000, 5u);
        const int bad = 1500;
        // Both channels are spoiled at the same frame, so one test of whether an output reads that
        // frame serves for both.
        in.setSample (0, bad, std::numeric_limits<float>::quiet_NaN());
        in.setSample (1, bad, std::numeric_limits<float>::infinity());

        const double ratio = from / to;
        quimber::resampler::KernelTable table;
        ASSERT_TRUE (table.build (ratio));
        const int64_t outLength = quimber::resampledLength (in.getNumSamples(), from, to);

        for (auto kernel : { Kernel::portable, Kernel::sse2, Kernel::avx })
        {
            if (! quimber::resampler::isAvailable (kernel))
                continue;
            const auto out = convertWith (kernel, in, ratio, table, outLength);
            for (int64_t j = 0; j < outLength; ++j)
            {
                // Works out the input frames this output may use: taps frames, from floor(j x
                // ratio) - halfWidth + 1 onwards.
                const int64_t first = (int64_t) std::floor ((double) j * ratio) - table.halfWidth + 1;
                const bool reads = first <= bad && bad < first + table.taps;
                // Checked in both directions. An output whose taps cover the bad frame must be
                // non-finite, since even a zero tap times NaN or infinity gives NaN, and the
                // others must stay finite.
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (std::isfinite (out[(size_t) c][(size_t) j]), ! reads) << "kernel " << (int) kernel << " j " << j;
            }
        }
    }
}

TEST (SampleRateConverter, SameSamplesWhateverTheThreadCount)
{
    const auto source = makeNoise (3, 400000, 99u);
    juce::AudioBuffer<float> expected;
    // The single-threaded result is the standard for the other thread counts. Bit equality
    // requires that a sample doesn't depend on where its thread's range begins; a position added
    // up from the start of a range could round differently.
    ASSERT_TRUE (resampleBuffer (source, 48000, 44100, expected, 1));
    for (int threads : { 0, 2, 3, 7 })
    {
        juce::AudioBuffer<float> dest;
        ASSERT_TRUE (resampleBuffer (source, 48000, 44100, dest, threads));
        EXPECT_TRUE (quimber::test::bitIdentical (dest, expected)) << threads;
    }
}
