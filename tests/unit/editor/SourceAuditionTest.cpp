/*
 * Checks how a selection in a source becomes a loop to audition. The selection's fractions turn
 * into a span of samples, the sample rate gives a fade length, and makeBuffer applies both
 * together with the gain. The first two tests check the span and the fade as tables, and the later
 * ones compare finished buffers with values computed from the same source.
 */
#include "editor/main/SourceAudition.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SourceAudition, SelectionSpansByTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { std::int64_t n; double start, end; std::int64_t first, last; };
    // Start and end are fractions of n, and the span is half-open: 0.25 to 0.75 of 1000 gives 250
    // up to, but not including, 750. The last row has a length that no longer fits a signed 32-bit
    // int.
    const Case cases[] = {
        { 1000, 0.0, 1.0, 0, 1000 },
        { 1000, 0.25, 0.75, 250, 750 },
        { 3, 0.5, 1.0, 2, 3 },          // 1.5 rounds away from zero
        { 1000, 0.5, 0.5001, 500, 501 }, // shorter than a sample: still one
        { 1000, 0.7, 0.2, 700, 701 },    // reversed: one sample at the start
        { 1000, 1.0, 1.0, 999, 1000 },   // start at the very end
        { 1, 0.0, 1.0, 0, 1 },
        { 1000, nan, inf, 0, 1000 },     // not finite: the whole source's bounds
        { 1000, -0.5, 2.0, 0, 1000 },
        { std::int64_t (1) << 31, 0.5, 1.0, std::int64_t (1) << 30, std::int64_t (1) << 31 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.n << " " << c.start << ".." << c.end);
        const auto span = sourceaudition::selectionSpan (c.n, c.start, c.end);
        EXPECT_EQ (span.start, c.first);
        EXPECT_EQ (span.end, c.last);
    }
    // The minimum of one sample doesn't hold for an empty source, whose span ends at 0.
    EXPECT_EQ (sourceaudition::selectionSpan (0, 0.0, 1.0).end, 0);
}

TEST (SourceAudition, FadeLengthsByTable)
{
    struct Case { double rate; int length, fade; };
    // The fade is 3 ms of samples, rounded down (44100 gives 132.3, so 132), and at most half the
    // length, so that the two fades never overlap: 200 samples allow 100, 3 allow 1.
    const Case cases[] = {
        { 44100.0, 100000, 132 }, { 48000.0, 100000, 144 }, { 384000.0, 100000, 1152 }, { 8000.0, 100000, 24 },
        { 48000.0, 200, 100 },    { 48000.0, 3, 1 },        { 48000.0, 1, 0 },           { 0.0, 1000, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sourceaudition::fadeLength (c.rate, c.length), c.fade) << c.rate << " " << c.length;
}

TEST (SourceAudition, CopiesTheSelectionOfEveryChannelAtItsGainWithFades)
{
    constexpr double rate = 48000.0; // fades of 144 samples
    // The value depends on both channel and index, so a swapped channel or a shifted start shows
    // up as a wrong sample.
    const auto source = quimber::test::makeAudio (3, 10000, [] (int c, int i) { return 0.01f * (float) (c + 1) + 1.0e-5f * (float) i; });

    SourceSelection selection;
    selection.rangeStart = 0.1;
    selection.rangeEnd = 0.6;
    selection.gain = 2.5f;

    const auto loop = sourceaudition::makeBuffer (source, selection, rate);
    ASSERT_EQ (loop.getNumChannels(), 3);
    ASSERT_EQ (loop.getNumSamples(), 5000);

    constexpr int fade = 144;
    for (int c = 0; c < 3; ++c)
    {
        // The range starts at 0.1 of 10000, so loop sample i comes from source sample 1000 + i.
        const auto expected = [&] (int i) { return selection.gain * source.getSample (c, 1000 + i); };
        EXPECT_EQ (loop.getSample (c, 0), 0.0f);                                     // silent at the loop point
        EXPECT_NEAR (loop.getSample (c, fade / 2), expected (fade / 2) * 0.5f, 1e-6f);  // halfway up
        for (int i : { fade, 2000, 5000 - fade - 1 })
            EXPECT_FLOAT_EQ (loop.getSample (c, i), expected (i)) << c << " " << i; // untouched in between
        EXPECT_NEAR (loop.getSample (c, 4999), expected (4999) / (float) fade, 1e-6f); // last step down
        EXPECT_LT (loop.getSample (c, 4999), 0.05f * expected (4999));
    }
}

TEST (SourceAudition, ASelectionBelowOneSamplePlaysOneSampleAndAnEmptySourceNothing)
{
    const auto source = quimber::test::makeAudio (1, 1000, [] (int, int i) { return (float) i; });
    SourceSelection selection;
    // Each sample holds its own index, so the value 300 proves that the loop starts at 0.3 of
    // 1000.
    selection.rangeStart = selection.rangeEnd = 0.3;
    const auto loop = sourceaudition::makeBuffer (source, selection, 44100.0);
    ASSERT_EQ (loop.getNumSamples(), 1);
    EXPECT_EQ (loop.getSample (0, 0), 300.0f); // too short to fade

    EXPECT_EQ (sourceaudition::makeBuffer (juce::AudioBuffer<float>(), {}, 44100.0).getNumSamples(), 0);
    EXPECT_EQ (sourceaudition::makeBuffer (juce::AudioBuffer<float> (2, 0), {}, 44100.0).getNumSamples(), 0);
}
