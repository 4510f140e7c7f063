/*
 * Checks the waveform view's plain calculations with no component on screen: how many samples go
 * into one cached peak, how peaks and samples map to pixel columns, how zoom and scroll become a
 * visible window, where a position snaps, and which zone or event lies under a point. Peak tests
 * feed the result of samplesPerPeakFor into peakCountFor and buildPeakCache, since the block size
 * fixes both the length and the contents of the cache. Geometry tests use viewWindow as the input
 * of the pixel mapping. The snapping and hit-test tables build a new request for each row, so no
 * row depends on the one before it.
 */
#include "views/waveform/WaveformGeometry.h"
#include "views/waveform/WaveformHitTesting.h"
#include "views/waveform/WaveformPeaks.h"
#include "views/waveform/WaveformSnapping.h"

#include <gtest/gtest.h>

using namespace waveform;

TEST (WaveformPeaks, CacheSizesAtTheBoundaries)
{
    // The block size is the sample count divided by 131072, rounded up, and at least 1 even for an
    // empty source. The count is rounded up too, so a short last block still gets a peak: 262145
    // samples need blocks of 3, and 262145 / 3 = 87381.67 gives 87382 peaks.
    struct Case { std::int64_t samples; int perPeak; std::int64_t count; };
    const Case cases[] = {
        { 0, 1, 0 },                   { 1, 1, 1 },
        { 131072, 1, 131072 },         { 131073, 2, 65537 },
        { 262144, 2, 131072 },         { 262145, 3, 87382 },
        { 57600000, 440, 130910 },     // 20 minutes at 48 kHz
        { 23040000, 176, 130910 },     // the longest take
        { 115200000, 879, 131059 },    // 20 minutes at 96 kHz
    };
    for (const auto& c : cases)
    {
        // The computed block size, not the one from the table, goes into peakCountFor, so the
        // limit is checked on the pair as callers use it.
        const int perPeak = samplesPerPeakFor (c.samples);
        EXPECT_EQ (perPeak, c.perPeak) << c.samples;
        EXPECT_EQ (peakCountFor (c.samples, perPeak), c.count) << c.samples;
        EXPECT_LE (peakCountFor (c.samples, perPeak), maxPeakCount) << c.samples;
    }
}

TEST (WaveformPeaks, EachPeakIsTheLoudestMagnitudeOfItsBlockOverAllChannels)
{
    juce::AudioBuffer<float> buffer (2, 10);
    buffer.clear();
    buffer.setSample (0, 1, 0.25f);
    buffer.setSample (1, 2, -0.75f);   // negative and on the second channel
    buffer.setSample (0, 4, 0.5f);
    buffer.setSample (1, 9, -0.125f);  // last block is short

    // Blocks of 4 over 10 samples cover 0..3, 4..7 and 8..9. In the first, 0.75 from the second
    // channel beats 0.25 from the first, and the sign is dropped.
    EXPECT_EQ (buildPeakCache (buffer, 4), (std::vector<float> { 0.75f, 0.5f, 0.125f }));

    // Silence still yields one zero per block, not an empty cache.
    buffer.clear();
    EXPECT_EQ (buildPeakCache (buffer, 4), (std::vector<float> { 0.0f, 0.0f, 0.0f }));
}

TEST (WaveformPeaks, ASourceSplitAcrossWorkersGivesEveryBlockItsOwnPeak)
{
    // Long enough to be shared among threads; each block's loudest sample sits somewhere else.
    const int samples = 5 * 1000 * 1000 + 3;
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        // The product needs 64 bits: 5,000,002 * 7919 is about 39.6 billion. The two channels use
        // different multipliers and scales, and the second is negative, so a build that skipped a
        // channel or the sign would give other peaks.
        buffer.setSample (0, i, (float) (((std::int64_t) i * 7919) % 1000) / 2000.0f);
        buffer.setSample (1, i, -(float) (((std::int64_t) i * 104729) % 1000) / 1500.0f);
    }

    // 5,000,003 / 131072 rounds up to blocks of 39, which makes 128,206 peaks, the last one over
    // only 8 samples.
    const int perPeak = samplesPerPeakFor (samples);
    const auto peaks = buildPeakCache (buffer, perPeak);
    ASSERT_EQ ((std::int64_t) peaks.size(), peakCountFor (samples, perPeak));

    // Mismatches are counted and checked once, so a broken build prints one number instead of a
    // message for each of many thousands of blocks.
    int wrong = 0;
    for (size_t p = 0; p < peaks.size(); ++p)
    {
        float expected = 0.0f;
        for (int i = (int) p * perPeak; i < std::min (samples, (int) (p + 1) * perPeak); ++i)
            expected = std::max ({ expected, std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)) });
        // Exact float comparison is right here: a peak is one of the input magnitudes picked by a
        // maximum, with no arithmetic that could round differently between threads.
        wrong += peaks[p] == expected ? 0 : 1;
    }
    EXPECT_EQ (wrong, 0);
}

// Spans of a full cache at widths where i * P overflows 32 bits.
TEST (WaveformPeaks, OverviewAndColumnSpansStayInsideTheCacheAtAnyWidth)
{
    // This gives 130,910 peaks. At 40,000 columns the last index times that count is 39,999 *
    // 130,910, about 5.2 billion, which no longer fits 32 bits.
    const auto peakCount = peakCountFor ((std::int64_t) 23040000, samplesPerPeakFor ((std::int64_t) 23040000));
    for (const std::int64_t columns : { (std::int64_t) 1, (std::int64_t) 7, (std::int64_t) 914, (std::int64_t) 16385,
                                        (std::int64_t) 40000, (std::int64_t) 1000000 })
    {
        std::int64_t previousEnd = 0;
        // The last column must stay last in this list, because previousEnd is read after the loop
        // as its end. With one column, columns - 2 is -1 and is skipped below.
        for (const auto i : { (std::int64_t) 0, columns / 2, columns - 2, columns - 1 })
        {
            if (i < 0)
                continue;
            const auto span = overviewColumnSpan (i, columns, peakCount);
            EXPECT_GE (span.first, 0) << columns << " " << i;
            EXPECT_LE (span.end, peakCount) << columns << " " << i;
            EXPECT_LT (span.first, span.end) << columns << " " << i;
            // Bounds how early a span may begin: at most one peak before the column's proportional
            // position, rounded down.
            EXPECT_GE (span.first, i * peakCount / columns - 1);
            previousEnd = span.end;
        }
        EXPECT_EQ (previousEnd, peakCount) << "the last column reaches the end at width " << columns;
    }

    // The paint's column mapping of a 23,040,000-sample source, whole and zoomed to one sample.
    const std::int64_t samples = (std::int64_t) 23040000;
    // The widths run from one column holding the whole source to 3,000,000 columns of 7.68 samples
    // each. The last column must end exactly at the last sample, however the division rounds.
    for (const int width : { 1, 1028, 100000, 3000000 })
    {
        const double perPixel = (double) samples / width;
        const auto last = sampleSpanForColumn (width - 1, perPixel, 0.0, samples);
        EXPECT_EQ (last.end, samples) << width;
        EXPECT_LT (last.first, last.end) << width;
        EXPECT_GE (last.first, samples - (std::int64_t) std::ceil (perPixel) - 1) << width;

        // The tolerance is one column's worth of peaks plus one, for the rounding of width / 2 and
        // of the span's start. At width 1 the middle column is column 0, so its start is half the
        // cache away from the centre.
        const auto mid = peakSpanForColumn (width / 2, (double) peakCount / width, 0.0, peakCount);
        EXPECT_NEAR ((double) mid.first, (double) peakCount / 2.0, (double) peakCount / width + 1.0) << width;
    }

    // One sample is stretched over 1028 pixels, so the last column covers only 1/1028 of it. The
    // span must still be that whole sample, neither empty nor past the end.
    const auto zoomedIn = sampleSpanForColumn (1027, 1.0 / 1028.0, (double) samples - 1.0, samples);
    EXPECT_EQ (zoomedIn, (Span { samples - 1, samples }));
}

TEST (WaveformPeaks, OverviewColumnsTakeTheLoudestPeakOfTheirSpan)
{
    // Two columns split five peaks at 2.5. The peak on the split is 0.2, below both expected
    // maxima, so the result does not depend on which column takes it.
    const std::vector<float> peaks { 0.1f, 0.9f, 0.2f, 0.3f, 0.05f };
    EXPECT_EQ (buildOverviewColumns (peaks, 2), (std::vector<float> { 0.9f, 0.3f }));
    // More columns than peaks: every column still covers one peak.
    EXPECT_EQ (buildOverviewColumns (peaks, 10),
               (std::vector<float> { 0.1f, 0.1f, 0.9f, 0.9f, 0.2f, 0.2f, 0.3f, 0.3f, 0.05f, 0.05f }));
    // No columns or no peaks gives an empty result, so neither case may divide by zero.
    EXPECT_TRUE (buildOverviewColumns (peaks, 0).empty());
    EXPECT_TRUE (buildOverviewColumns ({}, 10).empty());
}

TEST (WaveformGeometry, ViewMappingRoundTripsAndClamps)
{
    // At zoom 4 a quarter of the source is visible, and scroll is the share of the hidden part to
    // the left: 0.5 * (1 - 0.25) = 0.375.
    const auto view = viewWindow (4.0, 0.5);
    EXPECT_DOUBLE_EQ (view.start, 0.375);
    EXPECT_DOUBLE_EQ (view.end, 0.625);

    // 1,000 samples at 1,000 Hz over 1,000 pixels, zoomed 4x in the middle.
    EXPECT_DOUBLE_EQ (sampleToX (375, 1.0, 1000.0, view, 4.0, 1000), 0.0);
    // Sample 500 lies at 0.5 of the duration, so x is (0.5 - 0.375) * 4 * 1000 = 500. The next
    // line goes back the same way.
    EXPECT_DOUBLE_EQ (sampleToX (500, 1.0, 1000.0, view, 4.0, 1000), 500.0);
    EXPECT_EQ (xToSample (500.0, 1.0, 1000.0, 1000, view, 4.0, 1000), 500);
    // Positions far off either side give the first or last valid index, so 999 and not 1000. A
    // zero duration or rate gives 0 instead of a division by zero.
    EXPECT_EQ (xToSample (-5000.0, 1.0, 1000.0, 1000, view, 4.0, 1000), 0);
    EXPECT_EQ (xToSample (1.0e9, 1.0, 1000.0, 1000, view, 4.0, 1000), 999);
    EXPECT_EQ (xToSample (500.0, 0.0, 1000.0, 1000, view, 4.0, 1000), 0);
    EXPECT_DOUBLE_EQ (sampleToX (500, 1.0, 0.0, view, 4.0, 1000), 0.0);

    // The longest take: the last sample stays addressable at any width.
    const std::int64_t take = 23040000;
    // Each pixel holds 7.68 samples here, so the last pixel starts at 23040000 - 7.68 =
    // 23039992.32, which becomes take - 8.
    EXPECT_EQ (xToSample (2999999.0, 480.0, 48000.0, take, viewWindow (1.0, 0.0), 1.0, 3000000), take - 8);
}

TEST (WaveformGeometry, SourceViewWidthIsBetweenOneSampleAndTheWhole)
{
    // The inverse of viewWindow: width 0.5 means zoom 2, and a start of 0.25 out of the hidden 0.5
    // means scroll 0.5.
    auto v = sourceViewFor (0.25, 0.5, 1000);
    EXPECT_DOUBLE_EQ (v.zoom, 2.0);
    EXPECT_DOUBLE_EQ (v.scroll, 0.5);

    // The width is raised to one sample, 1/1000 of the source, which limits the zoom to 1000.
    v = sourceViewFor (0.5, 1.0e-9, 1000);
    EXPECT_DOUBLE_EQ (v.zoom, 1000.0);

    // A width above 1 is cut to the whole source. Nothing is hidden then, so the scroll is 0
    // whatever start was asked for.
    v = sourceViewFor (-3.0, 5.0, 1000);
    EXPECT_DOUBLE_EQ (v.zoom, 1.0);
    EXPECT_DOUBLE_EQ (v.scroll, 0.0);

    v = sourceViewFor (2.0, 0.5, 1000);   // past the end: scrolled fully right
    EXPECT_DOUBLE_EQ (v.scroll, 1.0);
}

TEST (WaveformGeometry, TakeZoomKeepsThePointUnderTheMouse)
{
    // 10 s, zoom 1 -> 2 with the mouse at a quarter of the width: 2.5 s stays under the mouse.
    const double scroll = takeScrollKeepingPoint (10.0, 1.0, 2.0, 0.0, 0.25);
    // The view is now half as wide, so it has to start at 0.25 - 0.25 * 0.5 = 0.125. The check is
    // in fractions of the duration, where 0.25 stands for 2.5 s of 10 s.
    const auto view = viewWindow (2.0, scroll);
    EXPECT_NEAR (view.start + 0.25 * view.width(), 0.25, 1e-12);

    EXPECT_EQ (takeScrollKeepingPoint (10.0, 2.0, 1.0, 0.7, 0.5), 0.0);   // nothing left to scroll
}

TEST (WaveformSnapping, GridAndTransientByTable)
{
    // 20000 and 20600 are closer together than the tolerance of 700, so a position between them
    // has two candidates. 30000 is also a boundary, which makes it no transient target.
    const std::vector<std::int64_t> markers { 10000, 20000, 20600, 30000 };
    const std::set<std::int64_t> boundaries { 30000 };

    struct Case
    {
        const char* what;
        int mode;
        double bpm;
        std::int64_t position;
        double tolerance;
        std::int64_t min, max;
        bool bypass;
        std::int64_t exclude;
        std::int64_t expected;
    };
    // At 120 BPM and 48 kHz a quarter is 24000 samples. The grid accepts a distance equal to the
    // tolerance (23300 moves to 24000) while a transient must be strictly closer (10700 stays).
    // The tempo rows sit close to the line the grid would have: at 30 BPM a quarter is 96000, only
    // 200 from 95800, so only the tempo limit can keep the position where it is. In the clamping
    // row 24000 is 100 away from the clamped 23900 but above max.
    const Case cases[] = {
        { "grid 1/4 within the tolerance", snapGridQuarter, 120.0, 23500, 700.0, 0, 100000, false, -1, 24000 },
        { "grid 1/4 exactly at the tolerance", snapGridQuarter, 120.0, 23300, 700.0, 0, 100000, false, -1, 24000 },
        { "grid 1/4 beyond the tolerance", snapGridQuarter, 120.0, 23299, 700.0, 0, 100000, false, -1, 23299 },
        { "grid 1/8 step 12000", snapGridEighth, 120.0, 11800, 700.0, 0, 100000, false, -1, 12000 },
        { "grid 1/16 step 6000", snapGridSixteenth, 120.0, 6400, 700.0, 0, 100000, false, -1, 6000 },
        { "grid point outside min..max", snapGridQuarter, 120.0, 23500, 700.0, 0, 23600, false, -1, 23500 },
        { "tempo 30 disables the grid", snapGridQuarter, 30.0, 95800, 700.0, 0, 200000, false, -1, 95800 },
        { "tempo 301 disables the grid", snapGridQuarter, 301.0, 9560, 700.0, 0, 200000, false, -1, 9560 },
        { "tempo 40 keeps it", snapGridQuarter, 40.0, 72300, 700.0, 0, 200000, false, -1, 72000 },
        { "bypass", snapGridQuarter, 120.0, 23500, 700.0, 0, 100000, true, -1, 23500 },
        { "clamped to max, never snapped", snapGridQuarter, 120.0, 99999999, 700.0, 0, 23900, false, -1, 23900 },
        { "transient strictly below the tolerance", snapTransient, 120.0, 10500, 700.0, 0, 100000, false, -1, 10000 },
        { "transient at the tolerance", snapTransient, 120.0, 10700, 700.0, 0, 100000, false, -1, 10700 },
        { "transient nearest of two", snapTransient, 120.0, 20400, 700.0, 0, 100000, false, -1, 20600 },
        { "transient tie goes to the lower", snapTransient, 120.0, 20300, 700.0, 0, 100000, false, -1, 20000 },
        { "transient skips the excluded marker", snapTransient, 120.0, 20100, 700.0, 0, 100000, false, 20000, 20600 },
        { "transient skips boundaries", snapTransient, 120.0, 29900, 700.0, 0, 100000, false, -1, 29900 },
        { "transient skips markers outside min..max", snapTransient, 120.0, 10300, 700.0, 10200, 100000, false, -1, 10300 },
        { "off", snapOff, 120.0, 10100, 700.0, 0, 100000, false, -1, 10100 },
    };

    for (const auto& c : cases)
    {
        // The targets take the addresses of both collections, which are therefore declared outside
        // the loop and outlive each call.
        const SnapTargets targets { c.mode, c.bpm, 48000.0, &markers, &boundaries };
        SnapRequest request;
        request.position = c.position;
        request.tolerance = c.tolerance;
        request.min = c.min;
        request.max = c.max;
        request.bypass = c.bypass;
        request.exclude = c.exclude;
        EXPECT_EQ (snapPosition (targets, request), c.expected) << c.what;
    }

    // 48000 * 60 / 120 = 24000. A step of 0 means there is no grid, as in transient mode.
    EXPECT_DOUBLE_EQ (gridStepSamples (snapGridQuarter, 120.0, 48000.0), 24000.0);
    EXPECT_EQ (gridStepSamples (snapTransient, 120.0, 48000.0), 0.0);
    // NaN compares false with both tempo limits, so a check that only rejects values below or
    // above them would let it through.
    EXPECT_EQ (gridStepSamples (snapGridQuarter, std::nan (""), 48000.0), 0.0);
}

TEST (WaveformSnapping, AMovingMarkerNeverSnapsOntoAnotherMarker)
{
    // The marker at 48000 moves.
    const std::vector<std::int64_t> markers { 30000, 35000, 48000, 72000 };
    const std::set<std::int64_t> none;

    struct Case { int mode; std::int64_t position; std::int64_t expected; };
    // With avoidMarkers set, a target held by another marker is refused and the position stays as
    // it was; no second-best target is tried in these rows.
    const Case cases[] = {
        { snapTransient, 34800, 34800 },      // would snap onto 35000
        { snapGridQuarter, 71800, 71800 },    // grid line 72000 is taken
        { snapGridQuarter, 23800, 24000 },    // a free grid line still snaps
        { snapGridQuarter, 47700, 48000 },    // its own old place is free to return to
    };
    for (const auto& c : cases)
    {
        const SnapTargets targets { c.mode, 120.0, 48000.0, &markers, &none };
        SnapRequest request;
        request.position = c.position;
        request.tolerance = 700.0;
        request.max = 100000;
        // The moving marker is identified by its old position. That place does not count as taken,
        // which is why 47700 may snap back to the grid line at 48000.
        request.exclude = 48000;
        request.avoidMarkers = true;
        EXPECT_EQ (snapPosition (targets, request), c.expected) << c.mode << " " << c.position;
    }
}

TEST (WaveformHitTesting, ZonesByTable)
{
    // 1000 x 200: detail area y 29..171; range from x 200 to 600 unless told otherwise.
    struct Case { const char* what; float x, y; bool ctrl; double in, out; bool whole; int zone; };
    // An edge is grabbed up to 8 pixels away: 592 is 8 from OUT, while 209 is 9 from IN. At y 35
    // the IN and OUT boxes widen that reach to at least 24 pixels, towards the inside of the
    // range. When the range is only 40 pixels wide the boxes turn outwards, so 177 hits IN and 263
    // hits OUT. In the last row, an IN edge clamped to x 0 would be 2 pixels away and wrongly
    // grabbed.
    const Case cases[] = {
        { "overview strip", 400, 10, false, 200, 600, false, zoneOverview },
        { "overview left end is exclusive", 58, 10, false, 200, 600, false, zoneNone },
        { "overview right end is exclusive", 945, 10, false, 200, 600, false, zoneNone },
        { "info strip", 400, 190, false, 200, 600, false, zoneNone },
        { "ctrl inside the range", 400, 100, true, 200, 600, false, zoneNewRange },
        { "near IN", 207, 100, false, 200, 600, false, zoneInEdge },
        { "near OUT", 592, 100, false, 200, 600, false, zoneOutEdge },
        { "9 px from IN is inside", 209, 100, false, 200, 600, false, zoneInsideRange },
        { "IN box right of its line", 224, 35, false, 200, 600, false, zoneInEdge },
        { "OUT box left of its line", 576, 35, false, 200, 600, false, zoneOutEdge },
        { "narrow: IN box left of its line", 177, 35, false, 200, 240, false, zoneInEdge },
        { "narrow: OUT box right of its line", 263, 35, false, 200, 240, false, zoneOutEdge },
        { "equal distance goes to IN", 204, 100, false, 200, 208, false, zoneInEdge },
        { "outside the range", 800, 100, false, 200, 600, false, zoneNewRange },
        { "whole range: a new range", 500, 100, false, 0, 1000, true, zoneNewRange },
        { "IN off screen is not grabbed", 2, 100, false, -50, 600, false, zoneInsideRange },
    };
    for (const auto& c : cases)
    {
        ZoneQuery q;
        q.x = c.x;
        q.y = c.y;
        q.width = 1000;
        q.height = 200;
        q.ctrl = c.ctrl;
        q.inX = c.in;
        q.outX = c.out;
        q.wholeRange = c.whole;
        EXPECT_EQ (hitTestZone (q), c.zone) << c.what;
    }

    EXPECT_FALSE (isInOverviewBand (59.5f, 10.0f, 100));   // a narrow view's band ends at 59
    EXPECT_TRUE (isInOverviewBand (944.5f, 23.5f, 1000));
}

TEST (WaveformHitTesting, EventUnderXPrefersInsideThenTheNearestCentre)
{
    // Each entry is an id with its left and right x. The result 0 means no event, so 0 cannot
    // serve as an id.
    const std::vector<EventSpan> events { { 1, 100, 200 }, { 2, 200, 220 }, { 3, 400, 401 } };
    EXPECT_EQ (findEventAt (events, 150), 1);
    EXPECT_EQ (findEventAt (events, 205), 2);        // inside both 1 and 2: nearer centre
    // The centres are at 150 and 210, so x 200 is 50 from the first and 10 from the second.
    EXPECT_EQ (findEventAt (events, 200), 2);        // on the shared edge: nearer centre
    EXPECT_EQ (findEventAt (events, 403.5), 0);      // beyond the 2-pixel margin
    EXPECT_EQ (findEventAt (events, 402.5), 3);      // within the margin of a narrow event
    EXPECT_EQ (findEventAt (events, 300), 0);
    EXPECT_EQ (findEventAt ({}, 300), 0);
}
